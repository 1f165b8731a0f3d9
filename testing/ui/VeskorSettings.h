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

// The remote client's credentials, sent as Basic authentication with every
// request to the test server; nothing in the program writes them.
inline const Setting<std::string> RemoteUser{RootKey::CurrentUser, handoff::kRemoteModuleKey,
                                             "UserName", "xlfgiwrbnft"};
inline const Setting<std::string> RemotePassword{RootKey::CurrentUser,
                                                 handoff::kRemoteModuleKey, "Password",
                                                 "kq47tzp61"};

// Updates of the module from the test server: the request path of the
// update's size, the temp file it is kept in, the program-folder file the
// update is saved as, and the update's request path (its signature is at the
// same path + ".sig"). Empty, nothing is fetched.
inline const Setting<std::string> UpdateSizePath{RootKey::CurrentUser,
                                                 handoff::kRemoteModuleKey, "UpdateSizePath"};
inline const Setting<std::string> UpdateSizeFile{RootKey::CurrentUser,
                                                 handoff::kRemoteModuleKey, "UpdateSizeFile"};
inline const Setting<std::string> UpdateFile{RootKey::CurrentUser, handoff::kRemoteModuleKey,
                                             "UpdateFile"};
inline const Setting<std::string> UpdatePath{RootKey::CurrentUser, handoff::kRemoteModuleKey,
                                             "UpdatePath"};
// The public Ed25519 key (64 hex digits) an update's signature must match;
// empty, no update is started.
inline const Setting<std::string> UpdateKey{RootKey::CurrentUser, handoff::kRemoteModuleKey,
                                            "UpdateKey"};

// The ceilings of the downloads from the test server, in megabytes (0 or
// less: the default): the packed tree and sign-in template (unpacked they
// must stay within 32 MB anyway), a test or textbook package, an information
// file or the information index, a module update. An answer beyond its
// ceiling is not read on; the user is told.
inline const Setting<int32_t> MaxServerFileMB{RootKey::CurrentUser, handoff::kRemoteModuleKey,
                                              "MaxServerFileMB", 40};
inline const Setting<int32_t> MaxPackageMB{RootKey::CurrentUser, handoff::kRemoteModuleKey,
                                           "MaxPackageMB", 512};
inline const Setting<int32_t> MaxInfoFileMB{RootKey::CurrentUser, handoff::kRemoteModuleKey,
                                            "MaxInfoFileMB", 256};
inline const Setting<int32_t> MaxUpdateMB{RootKey::CurrentUser, handoff::kRemoteModuleKey,
                                          "MaxUpdateMB", 256};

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
