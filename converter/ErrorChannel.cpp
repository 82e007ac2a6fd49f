#include "ErrorChannel.h"

#include <atomic>
#include <cstdio>

// Temporary stand-in until the error channel lands; dropped at merge time.

namespace {
std::atomic<bool> quietFlag{false};
}

const char* errorCategoryName(ErrorCategory category)
{
    switch (category) {
    case ErrorCategory::SyntaxWarning: return "Syntax Warning";
    case ErrorCategory::SyntaxError: return "Syntax Error";
    case ErrorCategory::Config: return "Config Error";
    case ErrorCategory::CommandLine: return "Command Line Error";
    case ErrorCategory::IO: return "I/O Error";
    case ErrorCategory::PermissionDenied: return "Permission Error";
    case ErrorCategory::Unimplemented: return "Unimplemented Feature";
    case ErrorCategory::Internal: return "Internal Error";
    }
    return "Error";
}

void reportError(ErrorCategory category, const std::string& message)
{
    if (quietFlag) return;
    std::fprintf(stderr, "%s: %s\n", errorCategoryName(category), message.c_str());
}

void setErrorQuiet(bool quiet)
{
    quietFlag = quiet;
}

bool errorQuiet()
{
    return quietFlag;
}
