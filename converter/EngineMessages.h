#pragma once

// Bridge from the PDF engine's error callback to the error channel. The engine's own category enum
// has the same name as the channel's, so a translation unit that sees the engine's headers cannot
// include ErrorChannel.h; it reports through this function instead.
//
// `categoryIndex` is the position of the category in ErrorCategory's order (0 "Syntax Warning",
// 1 "Syntax Error", 2 "Config Error", 3 "Command Line Error", 4 "I/O Error", 5 "Permission Error",
// 6 "Unimplemented Feature", 7 "Internal Error"); an index outside 0..7 counts as "Internal Error".
// `offset` is the place in the file the message is about, or negative when unknown. Obeys quiet.
void reportCategorizedError(int categoryIndex, long long offset, const char* message);

// The error channel's quiet flag, as errorQuiet() and setErrorQuiet() of ErrorChannel.h.
bool engineChannelQuiet();
void setEngineChannelQuiet(bool quiet);
