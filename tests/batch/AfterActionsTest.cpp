/*
 * Checks which argument lists PerformAfterAction hands to the installed SystemLauncher for an
 * action number, and separately how RealSystemLauncher starts real programs. The action tests
 * share a fixture that installs a recording launcher, and they compare the whole recorded list, so
 * a missing, extra or reordered start fails. The RealSystemLauncher tests bypass
 * PerformAfterAction and run harmless commands, one of them held back by a FIFO in a scratch
 * folder.
 */
#include "AfterActions.h"
#include "BatchTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what the actions would do; a test never shuts down, suspends or logs off the machine.
class RecordingLauncher final : public SystemLauncher {
  public:
    bool start(const std::vector<std::string>& argv) override {
        started.push_back(argv);
        return true;
    }
    std::vector<std::vector<std::string>> started;
};

class AfterActionsTest : public testing::Test {
  protected:
    // Members are constructed before this body runs, so the installed pointer refers to a complete
    // launcher. The destructor body runs before they are destroyed, so the pointer is withdrawn
    // before it could dangle into the next test.
    AfterActionsTest() { SetSystemLauncher(&launcher); }
    ~AfterActionsTest() override { SetSystemLauncher(nullptr); }

    RecordingLauncher launcher;
};

struct ActionCase {
    int action;
    // Expected argument lists in order of starting; an empty list means that nothing may be
    // started.
    std::vector<std::vector<std::string>> started;
};

class ActionDispatchTest : public AfterActionsTest, public testing::WithParamInterface<ActionCase> {};

TEST_P(ActionDispatchTest, EachNumberDoesItsActionAndNothingElse) {
    // A fixed session id makes the log-off case expect "c7" whatever session the tests run in.
    ScopedEnv session("XDG_SESSION_ID", "c7");
    PerformAfterAction(GetParam().action, "/srv/out/");
    EXPECT_EQ(launcher.started, GetParam().started);
}

using Argv = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Actions, ActionDispatchTest,
    testing::Values(ActionCase{kAfterDoNothing, {}},
                    ActionCase{kAfterShutDown, {Argv{"systemctl", "poweroff"}}},
                    ActionCase{kAfterStandBy, {Argv{"systemctl", "suspend"}}},
                    ActionCase{kAfterRestart, {Argv{"systemctl", "reboot"}}},
                    ActionCase{kAfterLogOff, {Argv{"loginctl", "terminate-session", "c7"}}},
                    // The desktop program ends itself after the run: nothing is started for it here.
                    ActionCase{kAfterExitProgram, {}},
                    ActionCase{kAfterOpenOutput, {Argv{"xdg-open", "/srv/out/"}}}, ActionCase{7, {}},
                    ActionCase{-1, {}}, ActionCase{100, {}}));

TEST_F(AfterActionsTest, LogOffEndsTheCallersSessionWithoutAUsableSessionId) {
    // Each of these ids must end up as the same empty argument, so "--all" cannot reach loginctl
    // as an option.
    for (const std::optional<std::string>& id :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("--all"),
          std::optional<std::string>("1 2")}) {
        ScopedEnv session("XDG_SESSION_ID", id);
        // The fixture's launcher serves all four passes; without clearing, the second would
        // compare two records with one.
        launcher.started.clear();
        PerformAfterAction(kAfterLogOff, "");
        EXPECT_EQ(launcher.started, (std::vector<Argv>{{"loginctl", "terminate-session", ""}}));
    }
}

TEST_F(AfterActionsTest, OpenOutputNeedsAFolderTextAndHandsOverAnAbsolutePath) {
    PerformAfterAction(kAfterOpenOutput, "");
    EXPECT_TRUE(launcher.started.empty());

    ScratchFolder scratch;
    ScopedCurrentFolder current(scratch.path());
    // Prefixed with the current folder, this text starts with a slash and cannot be taken for an
    // option of xdg-open.
    PerformAfterAction(kAfterOpenOutput, "--help/");
    PerformAfterAction(kAfterOpenOutput, "http://example.org/");
    PerformAfterAction(kAfterOpenOutput, "/does/not/exist/"); // not tested for existence
    const std::string here = std::filesystem::current_path().string() + "/";
    EXPECT_EQ(launcher.started, (std::vector<Argv>{{"xdg-open", here + "--help/"},
                                                   {"xdg-open", here + "http://example.org/"},
                                                   {"xdg-open", "/does/not/exist/"}}));
}

bool waitForFile(const std::string& path) {
    // At most 3000 pauses of 10 ms, about 30 seconds; the check after the loop decides the result.
    for (int i = 0; i < 3000 && !isFile(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return isFile(path);
}

TEST(RealSystemLauncher, StartsWithoutAShellAndDoesNotWait) {
    ScratchFolder scratch;
    const std::string fifo = scratch / "go";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // The program cannot end before this test writes into the FIFO, so start() returning first shows
    // that it does not wait. Its arguments reach it unchanged: no shell interprets them.
    const std::string literal = "x; touch pwned $(id) `id` *";
    // With sh -c, the word after the script becomes $0, so the FIFO is $1, the literal $2 and the
    // output file $3.
    EXPECT_TRUE(
        RealSystemLauncher().start({"/bin/sh", "-c", "read line < \"$1\"; printf '%s' \"$2\" > \"$3\"", "sh",
                                    fifo, literal, scratch / "out"}));
    EXPECT_FALSE(isFile(scratch / "out"));

    // Opening for writing blocks until the started shell has opened the FIFO for reading.
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "go\n", 3), 3);
    ::close(fd);

    ASSERT_TRUE(waitForFile(scratch / "out"));
    // The shell's redirection creates the file before printf fills it, so an existing file may
    // still be empty.
    for (int i = 0; i < 300 && readWholeFile(scratch / "out") != literal; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readWholeFile(scratch / "out"), literal);
    EXPECT_FALSE(std::filesystem::exists(scratch / "pwned"));
}

TEST(RealSystemLauncher, SaysWhenNothingCouldBeStarted) {
    // Covers a missing path, a name not found in PATH and an empty argument list.
    EXPECT_FALSE(RealSystemLauncher().start({"/nonexistent/lumarch-no-such-program"}));
    EXPECT_FALSE(RealSystemLauncher().start({"lumarch-no-such-program-in-the-path"}));
    EXPECT_FALSE(RealSystemLauncher().start({}));
    EXPECT_TRUE(RealSystemLauncher().start({"true"}));
}

} // namespace
