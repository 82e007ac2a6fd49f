#pragma once

#include "ChildProcess.h"

#include <string>

// The last lines a browser run wrote to standard error, without the complaints about the missing
// system message bus that every run makes; for failure messages.
std::string browserMessages(const ChildResult& run);

// Debian's Chromium, started headless for one job at a time: each call is a fresh browser process
// with a fresh profile folder, no sandbox (the tests run as root), no GPU, and every background
// connection switched off, so the only traffic is to the loopback addresses the test names. Every
// call is bounded by a deadline and leaves no browser process behind.
class HeadlessChromium {
  public:
    // The deadline of one browser run; a run normally takes a few seconds.
    static constexpr int kTimeoutSeconds = 120;

    // Finds "chromium" in PATH.
    HeadlessChromium();

    // Whether the browser was found.
    bool available() const { return !program_.empty(); }

    // Loads `url`, lets the page run for `virtualMilliseconds` of the browser's virtual time (timers
    // fast-forward; network loads are waited for) and returns the run with the serialised DOM as its
    // standard output.
    ChildResult dumpDom(const std::string& url, int virtualMilliseconds) const;

    // Loads `url` in a window of `width` x `height` CSS pixels at device scale `scale` without scroll
    // bars and writes a PNG screenshot of it to `pngPath` (`scale` times as wide and as high).
    ChildResult screenshot(const std::string& url, int width, int height, const std::string& pngPath,
                           int scale = 1) const;

  private:
    ChildResult run(const std::vector<std::string>& jobArguments, const std::string& url) const;

    std::string program_;
};
