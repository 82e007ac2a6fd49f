#include "ConverterInvoker.h"

#include "ConverterMain.h"

#include <mutex>

namespace {
std::mutex g_converterMutex;
}

int InProcessConverterInvoker::convert(const std::vector<std::string>& args) {
    // The entry rearranges its vector in place, so it gets copies it may change.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::lock_guard lock(g_converterMutex);
    return converterMain(static_cast<int>(copies.size()), argv.data());
}
