#pragma once

#include "SettingKeys.h"

#include <array>
#include <vector>

// The conversion options a user switches on or off, each described once: the settings key it is
// stored under (a Flag: 1 on, any other value or none off), the switch the converter takes for it,
// and the check box the options dialog shows for it, one below another under the resolution. The
// settings store reads and writes them, the run passes the switch of each one that is on, in this
// order, after the other options, and the options dialog grows by a row for each.
//
// A new option of this kind is its row here, the converter's switch (a field of ConverterOptions and
// a row of the converter's option table, which also gives its line of the usage text) and what it
// does, and its lines in the user guide and the manual page.
struct SwitchOption {
    SettingKey key; // a Flag, default 0
    const char* converterSwitch;
    const char* label; // the check box's text, which is also its name for screen readers
};

namespace OptionTable {
inline constexpr std::array<SwitchOption, 1> switches{{
    {{"faithful", SettingKind::Flag, 0, ""},
     "-faithful",
     "Faithful pages (the PDF's fonts, positions, links and bookmarks)"},
}};

// The rows the rest of the program names, for what an option changes beyond the converter's switch.
inline constexpr const SwitchOption& faithfulPages = switches[0];
} // namespace OptionTable

// Every key of the settings: SettingKeys::all, then the switches' keys.
inline std::vector<const SettingKey*> AllSettingKeys() {
    std::vector<const SettingKey*> keys(SettingKeys::all.begin(), SettingKeys::all.end());
    for (const SwitchOption& option : OptionTable::switches)
        keys.push_back(&option.key);
    return keys;
}
