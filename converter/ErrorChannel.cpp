/*
 * Formats messages and sends them through one gate that drops them, collects them or writes them
 * to standard error. Quiet is shared by the whole process, while holding concerns one thread. The
 * engine's bridge functions end in the same gate, so its messages obey both.
 */
#include "ErrorChannel.h"
#include "EngineMessages.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> quietFlag{false};
// Borrowed, not owned: the string must outlive the hold, until holdMessages(nullptr) on the same
// thread.
thread_local std::string* heldLines = nullptr;

// Quiet is tested before the hold, so a message reported while quiet is lost and not kept for
// later.
void printLine(const std::string& line) {
    if (quietFlag.load()) return;
    if (heldLines != nullptr) {
        heldLines->append(line);
        return;
    }
    // One write per message, so lines of concurrent writers do not interleave mid-line.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

const char* errorCategoryName(ErrorCategory category) {
    switch (category) {
    case ErrorCategory::SyntaxWarning:
        return "Syntax Warning";
    case ErrorCategory::SyntaxError:
        return "Syntax Error";
    case ErrorCategory::Config:
        return "Config Error";
    case ErrorCategory::CommandLine:
        return "Command Line Error";
    case ErrorCategory::IO:
        return "I/O Error";
    case ErrorCategory::PermissionDenied:
        return "Permission Error";
    case ErrorCategory::Unimplemented:
        return "Unimplemented Feature";
    case ErrorCategory::Internal:
        return "Internal Error";
    case ErrorCategory::Warning:
        return "Warning";
    }
    // Reached only by a value outside the enumeration.
    return "Internal Error";
}

void reportError(ErrorCategory category, const std::string& message) {
    printLine(std::string(errorCategoryName(category)) + ": " + message + "\n");
}

void reportErrorAt(ErrorCategory category, long long offset, const std::string& message) {
    if (offset < 0) {
        reportError(category, message);
        return;
    }
    printLine(std::string(errorCategoryName(category)) + " (" + std::to_string(offset) + "): " + message +
              "\n");
}

void reportLine(const std::string& line) {
    printLine(line);
}

void setErrorQuiet(bool quiet) {
    quietFlag.store(quiet);
}

void holdMessages(std::string* lines) {
    heldLines = lines;
}

// Writes directly and not through printLine, which would append the text to a hold still active on
// this thread.
void printHeldMessages(const std::string& lines) {
    if (quietFlag.load() || lines.empty()) return;
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    std::fflush(stderr);
}

bool errorQuiet() {
    return quietFlag.load();
}

void reportCategorizedError(int categoryIndex, long long offset, const char* message) {
    // Warning lies after Internal and is not reachable by index: 8 becomes Internal, as does -1.
    const ErrorCategory category =
        categoryIndex >= 0 && categoryIndex <= static_cast<int>(ErrorCategory::Internal)
            ? static_cast<ErrorCategory>(categoryIndex)
            : ErrorCategory::Internal;
    reportErrorAt(category, offset, message != nullptr ? message : "");
}

bool engineChannelQuiet() {
    return errorQuiet();
}

void setEngineChannelQuiet(bool quiet) {
    setErrorQuiet(quiet);
}
