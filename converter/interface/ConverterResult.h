#pragma once

// Result codes of the converter entry (converterMain), which the conversion worker also gives as its
// exit code.
enum ConverterResult : int {
    // Every page of the range converted and guide.html written (also for an empty range).
    kConverterOk = 0,
    // The document cannot be opened: missing, unreadable, damaged, or a wrong password.
    kConverterOpenFailed = 1,
    // A page failed to convert, or guide.html cannot be created.
    kConverterPageFailed = 2,
    // The document does not permit copying of its text.
    kConverterCopyDenied = 3,
    // Bad arguments, the page writer cannot be set up, or a page file cannot be created.
    kConverterBadArguments = 99,
};

// Why the document could not be opened (kConverterOpenFailed), as the engine tells it: it is
// encrypted and no password was given, a password was given and is wrong, or anything else (damaged,
// not a PDF, unreadable).
enum class OpenFailure : int { Damaged = 1, NeedsPassword = 2, WrongPassword = 3 };
