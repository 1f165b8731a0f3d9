// veskor_switch_helper on|off: sets (1) or removes the switch "AllCommands" of
// the current user, through the settings, for the whole-system runs.
#include "testing/ui/VeskorSettings.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "on")
        return veskor_settings::AllCommandsUser.Set(1) ? 0 : 1;
    if (mode == "off") {
        veskor_settings::AllCommandsUser.Remove();
        return veskor_settings::AllCommandsUser.Exists() ? 1 : 0;
    }
    std::fprintf(stderr, "usage: veskor_switch_helper on|off\n");
    return 2;
}
