/*
 * Builds the command line for one Chromium job and hands it to runChild, which does the waiting,
 * the killing and the capture of output. dumpDom and screenshot only choose the switches of their
 * job; both go through run, which puts the common switches before them and the URL last.
 * browserMessages works on a finished result and condenses its standard error for a failure
 * message.
 */
#include "HeadlessChromium.h"

#include "TempDir.h"

#include <sstream>

std::string browserMessages(const ChildResult& run) {
    constexpr std::size_t kLines = 12;
    std::vector<std::string> kept;
    std::istringstream in(run.err);
    for (std::string line; std::getline(in, line);)
        if (line.find("dbus") == std::string::npos && !line.empty()) kept.push_back(line);
    // Both notes go in after the log lines, so that keeping only the tail cannot drop them.
    if (run.timedOut) kept.push_back("(killed at the deadline)");
    if (!run.started) kept.push_back("(chromium could not be started)");
    std::string out;
    // With 15 entries the loop starts at index 3; with 12 or fewer it starts at 0, as the unsigned
    // subtraction would wrap.
    for (std::size_t i = kept.size() > kLines ? kept.size() - kLines : 0; i < kept.size(); ++i)
        out += kept[i] + "\n";
    return out;
}

// The path found contains a "/", so runChild does not search PATH again.
HeadlessChromium::HeadlessChromium() : program_(findProgram("chromium")) {}

ChildResult HeadlessChromium::run(const std::vector<std::string>& jobArguments,
                                  const std::string& url) const {
    // The default result has started == false, which browserMessages reports.
    if (!available()) return ChildResult{};
    // Must live until runChild has returned, because the browser uses the folder while it runs.
    TempDir profile;
    std::vector<std::string> argv = {
        program_,
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-extensions",
        "--disable-default-apps",
        "--disable-breakpad",
        "--disable-dev-shm-usage",
        "--mute-audio",
        // Every host name but the loopback number resolves to nothing.
        "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
        "--user-data-dir=" + profile.path(),
    };
    argv.insert(argv.end(), jobArguments.begin(), jobArguments.end());
    argv.push_back(url);
    return runChild(argv, kTimeoutSeconds);
}

ChildResult HeadlessChromium::dumpDom(const std::string& url, int virtualMilliseconds) const {
    return run({"--dump-dom", "--virtual-time-budget=" + std::to_string(virtualMilliseconds)}, url);
}

ChildResult HeadlessChromium::screenshot(const std::string& url, int width, int height,
                                         const std::string& pngPath, int scale) const {
    return run({"--screenshot=" + pngPath,
                "--window-size=" + std::to_string(width) + "," + std::to_string(height), "--hide-scrollbars",
                "--force-device-scale-factor=" + std::to_string(scale), "--virtual-time-budget=2000"},
               url);
}
