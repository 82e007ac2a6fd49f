#pragma once

#include <string>

// The conversion core's error channel. Every message of the core and of the PDF engine goes through
// it: "Category: message" (the engine adds " (offset)" after the category when it knows where in the
// file the problem is) on standard error, unless the channel is quiet.

enum class ErrorCategory {
    SyntaxWarning,    // "Syntax Warning"
    SyntaxError,      // "Syntax Error"
    Config,           // "Config Error"
    CommandLine,      // "Command Line Error"
    IO,               // "I/O Error"
    PermissionDenied, // "Permission Error"
    Unimplemented,    // "Unimplemented Feature"
    Internal,         // "Internal Error"
    Warning,          // "Warning": the converter's own notes about what it did other than asked
};

// The category's name as printed.
const char* errorCategoryName(ErrorCategory category);

// Prints "Category: message" and a line feed on standard error unless the channel is quiet.
void reportError(ErrorCategory category, const std::string& message);

// Like reportError, for a message about a known place in a file: "Category (offset): message".
// A negative offset means the place is unknown and prints as reportError does.
void reportErrorAt(ErrorCategory category, long long offset, const std::string& message);

// Prints `line` (a whole message with its line feed) on standard error as it stands unless the
// channel is quiet; held like the other messages. For libraries that word their messages themselves,
// such as libpng's "libpng warning: ...".
void reportLine(const std::string& line);

// Quiet silences the channel, the engine's own messages included. Off by default.
void setErrorQuiet(bool quiet);
bool errorQuiet();

// Holding messages back: from holdMessages(&lines) on, the messages reported on the calling thread
// (the engine's included) are appended to `lines`, each as it would be printed, instead of being
// printed; holdMessages(nullptr) prints them directly again. Used to keep messages in page order
// when pages are prepared ahead of the one being written. Other threads are not affected.
void holdMessages(std::string* lines);

// Prints lines held earlier on standard error, unless the channel is quiet.
void printHeldMessages(const std::string& lines);
