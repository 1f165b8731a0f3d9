#pragma once
// The testing module's settings, kept under the current user's key of the
// testing module; one definition per value.

#include "common/HandOff.h"
#include "platform/Settings.h"

#include <cstdint>

namespace veskor_settings {

// Full-screen mode (the window without a border); written whenever it toggles.
inline const Setting<bool> FullScreen{RootKey::CurrentUser, handoff::kRemoteModuleKey,
                                      "FullScreen", false};

// The left edge of the splitter beside the question tree, in pixels.
inline const Setting<int32_t> SplitterPos{RootKey::CurrentUser, handoff::kRemoteModuleKey,
                                          "SplitterPos", 0};

// The desktop's view and font commands, each stored as a check mark: icons,
// list, then the normal, medium and large font.
inline const Setting<bool> DesktopIcons{RootKey::CurrentUser, handoff::kRemoteModuleKey,
                                        "ListView1", false};
inline const Setting<bool> DesktopList{RootKey::CurrentUser, handoff::kRemoteModuleKey,
                                       "ListView2", false};
inline const Setting<bool> DesktopFontNormal{RootKey::CurrentUser, handoff::kRemoteModuleKey,
                                             "ListView3", false};
inline const Setting<bool> DesktopFontMedium{RootKey::CurrentUser, handoff::kRemoteModuleKey,
                                             "ListView4", false};
inline const Setting<bool> DesktopFontLarge{RootKey::CurrentUser, handoff::kRemoteModuleKey,
                                            "ListView5", false};

// "AllCommands" = 1, under the machine's or the user's key: start-up hides no
// command (settings, help, local tests, local results, reference lists) and
// the desktop gets one remote-testing item per server of "tcpip.cf2".
inline const Setting<int32_t> AllCommandsMachine{RootKey::LocalMachine,
                                                 handoff::kRemoteModuleKey, "AllCommands", 0};
inline const Setting<int32_t> AllCommandsUser{RootKey::CurrentUser, handoff::kRemoteModuleKey,
                                              "AllCommands", 0};
inline bool AllCommandsShown() {
    return AllCommandsMachine.Get() == 1 || AllCommandsUser.Get() == 1;
}

}  // namespace veskor_settings
