// Stands in for one running instance of the program in the tests of the shared settings file.
//
//   settings_writer INI KEY COUNT
//
// writes the integer key KEY with the values 0 to COUNT-1 into the settings file INI and reads the key
// back after every write. Only this instance writes KEY, so every read must give the value just
// written; one that does not means another instance's write threw this one away. Prints the number of
// such lost writes and exits with 0 when there were none, 1 when there were, 2 on bad arguments.

#include "Settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: settings_writer INI KEY COUNT\n");
        return 2;
    }
    const std::string ini = argv[1];
    const char* key = argv[2];
    const int count = std::atoi(argv[3]);
    int lost = 0;
    for (int value = 0; value < count; ++value) {
        WriteSettingInt(key, value, ini);
        if (ReadSettingInt(key, -1, ini) != value) ++lost;
    }
    std::printf("%d\n", lost);
    return lost == 0 ? 0 : 1;
}
