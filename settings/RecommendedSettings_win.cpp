/*
 * Decides at start whether this user takes up the machine's recommendation. One path under
 * Software is looked up in both hives: its presence under the user's ends the matter, and under
 * the machine's it must hold the mark. Only then are the values written, through the caller's
 * store.
 */
#include "settings/RecommendedSettings_win.h"

#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"
#include "settings/ProfileKeys.h"
#include "settings/RecommendedSettings.h"

namespace {

std::wstring ProfilePath(const char* makerKey, const char* profileName) {
    return L"Software\\" + WideFromCp932(makerKey) + L"\\" + WideFromCp932(profileName);
}

bool UserHasProfile(const std::wstring& path) {
    CRegKey key;
    const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.Receive());
    // A key that is there but may not be read is a profile all the same: nothing is written.
    return opened == ERROR_SUCCESS || opened == ERROR_ACCESS_DENIED;
}

bool MachineRecommends(const std::wstring& path) {
    CRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.Receive()) !=
        ERROR_SUCCESS)
        return false;
    DWORD type = REG_NONE, value = 0, size = sizeof value;
    const std::wstring name = WideFromCp932(ProfileKeys::kRecommendedMark);
    // `size` goes in as the room in `value` and comes back as the bytes stored; with the type
    // check, a mark kept as the text "1" does not count.
    return RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type,
                            reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof value && value == 1;
}

}  // namespace

bool ApplyMachineRecommendation(const char* makerKey, const char* profileName,
                                IProfileStore& profile) {
    const std::wstring path = ProfilePath(makerKey, profileName);
    if (UserHasProfile(path) || !MachineRecommends(path)) return false;
    return ApplyRecommendedSettings(profile);
}
