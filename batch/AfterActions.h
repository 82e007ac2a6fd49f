#pragma once

#include <string>
#include <vector>

// The action taken at the end of a run that was not stopped. Power and session changes go through
// systemd-logind, opening a folder through the desktop's default handler; programs are started with
// an argument vector, never through a shell, and nothing waits for them or asks for a confirmation.

enum AfterAction : int {
    kAfterDoNothing = 0,   // "Do Nothing"
    kAfterShutDown = 1,    // "Shut Down": systemctl poweroff
    kAfterStandBy = 2,     // "Stand By": systemctl suspend
    kAfterRestart = 3,     // "Restart": systemctl reboot
    kAfterLogOff = 4,      // "Log Off": loginctl terminate-session <this session>
    kAfterExitProgram = 5, // "Exit Program": the program that ran the conversion ends itself (code 0)
    kAfterOpenOutput = 6,  // "Open Output": xdg-open <target folder>
};

// How the actions reach the system. Tests install their own to record what would be done.
class SystemLauncher {
  public:
    virtual ~SystemLauncher() = default;
    // Starts argv[0] (looked up in PATH) with the arguments `argv` and returns at once; the program's
    // end is collected in the background. Returns whether the program was started (false: no such
    // program, none can be run, or an empty `argv`).
    virtual bool start(const std::vector<std::string>& argv) = 0;
};

// The launcher that acts on the real system.
SystemLauncher& RealSystemLauncher();

// Makes `launcher` the one PerformAfterAction uses; nullptr restores the real one. Not thread-safe:
// set it before a run starts.
void SetSystemLauncher(SystemLauncher* launcher);

// The session that "Log Off" ends: $XDG_SESSION_ID when it is a plain session name (letters and digits),
// otherwise "" which loginctl takes as the caller's own session.
std::string CurrentSessionId();

// Performs action number `action` (see AfterAction) with `targetFolder`, the folder that "Open Output"
// opens (only when the text is not empty; a relative text is made absolute against the current folder
// first, so it can never be read as an option or an address). Any other number does nothing. Returns
// for every action but "Exit Program", which ends the process from the calling thread; the caller
// writes the log before. No privilege is enabled first: whether the user may shut down, suspend,
// restart or log off is decided by the system's policy when the request reaches logind.
void PerformAfterAction(int action, const std::string& targetFolder);
