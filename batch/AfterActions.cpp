#include "AfterActions.h"

#include "SpawnAttributes.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace {

class PosixSystemLauncher final : public SystemLauncher {
  public:
    bool start(const std::vector<std::string>& argv) override {
        if (argv.empty()) return false;
        std::vector<char*> arguments;
        arguments.reserve(argv.size() + 1);
        for (const std::string& argument : argv)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);

        const SpawnAttributes attributes;
        if (!attributes.ok()) return false;
        pid_t child = -1;
        const int failed =
            posix_spawnp(&child, arguments[0], nullptr, attributes.get(), arguments.data(), environ);
        if (failed != 0) return false;
        // Collects the program's end so that it leaves no zombie; nobody waits for this thread. Without
        // a thread the program stays a zombie until this process ends, which harms nothing else.
        try {
            std::thread([child] {
                while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (...) {
        }
        return true;
    }
};

SystemLauncher* g_launcher = nullptr;

SystemLauncher& launcher() {
    return g_launcher != nullptr ? *g_launcher : RealSystemLauncher();
}

std::string absoluteFolder(const std::string& folder) {
    if (folder.front() == '/') return folder;
    std::vector<char> cwd(4096);
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE) return "/" + folder;
        cwd.resize(cwd.size() * 2);
    }
    std::string absolute = cwd.data();
    if (absolute.back() != '/') absolute += '/';
    return absolute + folder;
}

} // namespace

SystemLauncher& RealSystemLauncher() {
    static PosixSystemLauncher real;
    return real;
}

void SetSystemLauncher(SystemLauncher* launcher) {
    g_launcher = launcher;
}

std::string CurrentSessionId() {
    const char* id = std::getenv("XDG_SESSION_ID");
    if (id == nullptr || *id == '\0') return {};
    for (const char* c = id; *c != '\0'; ++c) {
        const bool plain = (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
        if (!plain) return {};
    }
    return id;
}

void PerformAfterAction(int action, const std::string& targetFolder) {
    switch (action) {
    case kAfterShutDown:
        launcher().start({"systemctl", "poweroff"});
        break;
    case kAfterStandBy:
        launcher().start({"systemctl", "suspend"});
        break;
    case kAfterRestart:
        launcher().start({"systemctl", "reboot"});
        break;
    case kAfterLogOff:
        launcher().start({"loginctl", "terminate-session", CurrentSessionId()});
        break;
    case kAfterExitProgram:
        // Ending the program is its own business: the desktop program quits through its event loop
        // once the run has told it its end, so that everything is saved and released in order.
        break;
    case kAfterOpenOutput:
        if (!targetFolder.empty()) launcher().start({"xdg-open", absoluteFolder(targetFolder)});
        break;
    default: // kAfterDoNothing and every number outside the list
        break;
    }
}
