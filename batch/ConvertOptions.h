#pragma once

#include <map>
#include <string>

// Whether the option `settingName` is on among `switches` (by setting name); one missing is off.
inline bool IsSwitchedOn(const std::map<std::string, bool>& switches, const char* settingName) {
    const auto found = switches.find(settingName);
    return found != switches.end() && found->second;
}

// The conversion options as the run uses them: read from the settings, with their defaults and
// corrections applied.
struct ConvertOptions {
    int from = 1;      // first page of the range
    int to = 10;       // last page of the range
    int dpi = 150;     // resolution of the page images, 72..600 once read from the settings
    std::string user;  // PDF user password, plain, at most 255 bytes
    std::string owner; // PDF owner password, plain, at most 255 bytes
    // The setting range as stored: 1 converts only the pages from..to, any other value all pages (the
    // options dialog shows an odd value as neither choice, so it is kept as it is).
    int range = 0;
    // The options switched on or off (OptionTable::switches), by their setting's name; one missing
    // is off.
    std::map<std::string, bool> switches;

    bool isOn(const char* settingName) const { return IsSwitchedOn(switches, settingName); }
    // Whether only the pages from..to are converted.
    bool convertsPageRange() const { return range == 1; }
};

// The conversion options as the options dialog shows and returns them, and as they are stored: the
// numbers as typed (digits; an empty text reads back as the key's default), the passwords plain,
// range as the choice made (0 all pages, 1 from..to, -1 neither).
struct EnteredOptions {
    std::string from;
    std::string to;
    std::string dpi;
    std::string user;
    std::string owner;
    int range = 0;
    std::map<std::string, bool> switches; // as ConvertOptions::switches

    bool isOn(const char* settingName) const { return IsSwitchedOn(switches, settingName); }

    // `options` as the dialog shows them: the numbers in decimal, within what its digits-only boxes
    // hold. A negative number (a hand-edited "from=-5") shows as 0, which means the same to the
    // converter: a first page below 1 is the first, a last page below 1 the document's last.
    static EnteredOptions of(const ConvertOptions& options);
};

inline EnteredOptions EnteredOptions::of(const ConvertOptions& options) {
    const auto digits = [](int number) { return std::to_string(number < 0 ? 0 : number); };
    return {digits(options.from), digits(options.to), digits(options.dpi), options.user,
            options.owner,        options.range,      options.switches};
}
