#pragma once

#include "SettingKeys.h"

#include <array>

// The conversion options a user switches on or off, each described once: the settings key it is
// stored under (a Flag: 1 on, any other value or none off), the switch the converter takes for it,
// and the check box the options dialog shows for it, one below another under the resolution. The
// settings store reads and writes them, the run passes the switch of each one that is on, in this
// order, after the other options, and the options dialog grows by a row for each.
//
// A new option of this kind is its key in SettingKeys, its row here, the converter's switch and what
// it does, and its lines in the user guide and the manual page.
struct SwitchOption {
    const SettingKey& key;
    const char* converterSwitch;
    const char* label; // the check box's text, which is also its name for screen readers
};

namespace OptionTable {
inline constexpr std::array<SwitchOption, 1> switches{{
    {SettingKeys::faithful, "-faithful", "Faithful pages (the PDF's fonts, positions, links and bookmarks)"},
}};
} // namespace OptionTable
