// The installer's mark for the recommended settings, taken up at a start with no profile: on
// the real registry of the test's prefix, under a maker key of the test's own.
#include "settings/ProfileKeys.h"
#include "settings/RecommendedSettings.h"
#include "settings/RecommendedSettings_win.h"
#include "settings/RegistryProfileStore_win.h"
#include "tests/settings/RegistryTestSupport_win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

// Checks which registry values the recommended settings write and when a start takes them up. The
// fixture wipes the test's keys before and after each test. One test applies the settings
// directly, while the other sets up a machine mark and a user profile case by case and then asks
// for the recommendation. Both read the outcome back through the plain registry API, so the store
// under test does not vouch for itself.
const char kMaker[] = "QuenfoldRecommendedTest";
const char kProfile[] = "Tovrel";
const wchar_t kPath[] = L"Software\\QuenfoldRecommendedTest\\Tovrel";
const wchar_t kMakerPath[] = L"Software\\QuenfoldRecommendedTest";

// Results are ignored because the key is often absent, as before the first case.
void ClearMachineMark() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMakerPath);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kMakerPath);
}

// Needs write access to HKEY_LOCAL_MACHINE; without it this returns false and the calling test
// stops at its assertion. The four bytes are the same whatever the type, so a REG_BINARY mark of 1
// differs from the valid one in type alone.
bool SetMachineMark(DWORD type, DWORD value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const LONG set = RegSetValueExW(key, L"RecommendedSettings", 0, type,
                                    reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    return set == ERROR_SUCCESS;
}

// A missing key, a missing value and a value that is not a REG_DWORD all give nullopt, so an
// absent option never equals 0.
std::optional<DWORD> UserOption(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kPath) + L"\\Options").c_str(), 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring wide(name, name + strlen(name));
    DWORD type = 0, value = 0, size = sizeof value;
    const LONG read =
        RegQueryValueExW(key, wide.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
    return value;
}

class RecommendedSettings : public ::testing::Test {
protected:
    // Clears what an interrupted earlier run may have left.
    void SetUp() override { TearDown(); }
    void TearDown() override {
        regtest::DeleteTree(kMakerPath);
        ClearMachineMark();
    }
};

TEST_F(RecommendedSettings, AreTheSixValuesUnderOptions) {
    CRegistryProfileStore profile(kMaker, kProfile);
    ASSERT_TRUE(ApplyRecommendedSettings(profile));
    EXPECT_EQ(UserOption("Unattended"), 1u);
    EXPECT_EQ(UserOption("RecoveryNotice"), 1u);
    EXPECT_EQ(UserOption("ReadableMail"), 1u);
    EXPECT_EQ(UserOption("NotifyOnChange"), 1u);
    EXPECT_EQ(UserOption("RemindMinutes"), 60u);
    EXPECT_EQ(UserOption("RemindTimes"), 3u);
    // Catches a seventh value, which the checks by name would miss.
    EXPECT_EQ(regtest::ValueCount(std::wstring(kPath) + L"\\Options"), 6u);
}

TEST_F(RecommendedSettings, OnlyAStartWithNoProfileAndTheMachinesMarkTakesThemUp) {
    struct Case {
        const char* what;
        bool userHasProfile;
        std::optional<DWORD> mark;  // none: no value
        DWORD markType;
        bool applied;
    } cases[] = {
        {"no profile, the mark", false, 1u, REG_DWORD, true},
        {"no profile, no mark (the component unticked)", false, std::nullopt, REG_DWORD, false},
        {"no profile, the mark 0", false, 0u, REG_DWORD, false},
        {"no profile, a mark of another type", false, 1u, REG_BINARY, false},
        {"a profile of the user's own, the mark", true, 1u, REG_DWORD, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture cleans only around the whole test, so each case must clear the one before.
        TearDown();
        // Tests presence, not value: a mark of 0 is still written.
        if (c.mark) ASSERT_TRUE(SetMachineMark(c.markType, *c.mark));
        if (c.userHasProfile) {
            // The user's own choice, which stays as it is.
            CRegistryProfileStore own(kMaker, kProfile);
            // 0 differs from the recommended 1, so an overwrite would show.
            ASSERT_TRUE(own.WriteProfileInt("Options", "Unattended", 0));
        }
        CRegistryProfileStore profile(kMaker, kProfile);
        EXPECT_EQ(ApplyMachineRecommendation(kMaker, kProfile, profile), c.applied);
        EXPECT_EQ(UserOption("Unattended"), c.applied          ? std::optional<DWORD>(1u)
                                            : c.userHasProfile ? std::optional<DWORD>(0u)
                                                               : std::nullopt);
        // With the user's own profile this stays absent, which shows that missing options are not
        // filled in either.
        EXPECT_EQ(UserOption("RemindTimes"), c.applied ? std::optional<DWORD>(3u) : std::nullopt);
        EXPECT_EQ(regtest::KeyExists(kPath), c.applied || c.userHasProfile)
            << "the look made a profile";
    }
}

}  // namespace
