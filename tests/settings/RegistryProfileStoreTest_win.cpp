/*
 * Drives the profile store against the real registry and checks it from two sides: the values it
 * returns, and the raw types and bytes that the regtest helpers find under its keys. Text goes in
 * as code page 932 and is held as UTF-16, numbers are held as REG_DWORD and secrets as protected
 * REG_BINARY. A value that is absent or of an unsuitable type gives the caller's default, or an
 * empty string for a secret. The fixture deletes the maker key around each of its tests, while the
 * ModuleName test at the end needs no registry.
 */
#include "settings/RegistryProfileStore_win.h"

#include "platform/Cp932Text_win.h"
#include "platform/ModulePath_win.h"
#include "tests/settings/RegistryTestSupport_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A maker key of its own, so that the test may delete it whole and watch it come back.
const char kMaker[] = "QuenfoldSettingsTest";
// The wide paths below spell out both names again, so a change to either name must be made in all
// of them, or the raw checks look under a different key from the store.
const char kProfile[] = "TovrelSettingsTest";
const wchar_t kMakerPath[] = L"Software\\QuenfoldSettingsTest";
const wchar_t kProfilePath[] = L"Software\\QuenfoldSettingsTest\\TovrelSettingsTest";
const wchar_t kInfoPath[] = L"Software\\QuenfoldSettingsTest\\TovrelSettingsTest\\Info";

// Searches byte by byte without regard to character borders. The size is in bytes, so a UTF-16
// needle needs twice its character count.
bool Contains(const std::vector<BYTE>& haystack, const void* needle, size_t size) {
    const BYTE* bytes = static_cast<const BYTE*>(needle);
    return std::search(haystack.begin(), haystack.end(), bytes, bytes + size) != haystack.end();
}

class RegistryProfileStoreTest : public ::testing::Test {
protected:
    void SetUp() override { regtest::DeleteTree(kMakerPath); }
    void TearDown() override { regtest::DeleteTree(kMakerPath); }

    CRegistryProfileStore m_store{kMaker, kProfile};
};

TEST_F(RegistryProfileStoreTest, EmptyProfileReadsEveryDefault) {
    for (int n = 1; n <= 3; ++n) {
        const std::string digit(1, static_cast<char>('0' + n));
        EXPECT_EQ(m_store.GetProfileInt("Info", ("MailCheck" + digit).c_str(), 0), 0u);
        for (const char* name : {"Mail", "FromMail", "StmpMail", "SmtpAcaunt"}) {
            EXPECT_EQ(m_store.GetProfileString("Info", (name + digit).c_str(), ""), "") << name;
        }
        // There is no default argument for a secret, so a missing one and an empty one read the
        // same.
        EXPECT_EQ(m_store.GetProfileSecret("Info", ("SmtpPassword" + digit).c_str()), "");
        EXPECT_EQ(m_store.GetProfileString("Info", ("SmtpPortNo" + digit).c_str(), "25"), "25");
    }
    EXPECT_EQ(m_store.GetProfileString("TimeString", "HourString", "0"), "0");
    EXPECT_EQ(m_store.GetProfileString("TimeString", "MinutesString", "15"), "15");
    // Asking twice with different defaults shows that the answer is the caller's value and not a
    // fixed zero.
    EXPECT_EQ(m_store.GetProfileInt("LogStrings", "IsWriteLog", 0), 0u);
    EXPECT_EQ(m_store.GetProfileInt("LogStrings", "IsWriteLog", 7), 7u);
}

TEST_F(RegistryProfileStoreTest, ReadCreatesTheKeysButNoValue) {
    // Without this check, the key found after the read could be one that was there before it.
    ASSERT_FALSE(regtest::KeyExists(kMakerPath));
    EXPECT_EQ(m_store.GetProfileString("TimeString", "HourString", "0"), "0");
    EXPECT_TRUE(regtest::KeyExists(kProfilePath));
    // The section key now exists, but the default that was returned has not been written into it.
    EXPECT_EQ(regtest::ValueCount(std::wstring(kProfilePath) + L"\\TimeString"), 0u);

    EXPECT_EQ(m_store.GetProfileInt("LogStrings", "IsWriteLog", 0), 0u);
    EXPECT_EQ(m_store.GetProfileSecret("Info", "SmtpPassword1"), "");
    EXPECT_EQ(regtest::ValueCount(std::wstring(kProfilePath) + L"\\LogStrings"), 0u);
    EXPECT_EQ(regtest::ValueCount(kInfoPath), 0u);
}

TEST_F(RegistryProfileStoreTest, TextRoundTripsAsUtf16StringValue) {
    struct Case {
        const char* name;
        std::string text;     // code page 932
        std::wstring stored;  // what the registry must hold
    } cases[] = {
        {"Plain", "smtp.example.test", L"smtp.example.test"},
        {"Empty", "", L""},
        {"Japanese", "のアドレスのサーバー", L"のアドレスのサーバー"},
        // 表 and ソ end in 0x5C, the byte of a backslash.
        {"TrailBackslash", "表示ソフト\\", L"表示ソフト\\"},
        {"Long", std::string(70000, 'x') + "終", std::wstring(70000, L'x') + L"終"},
    };
    // Each text is checked in both encodings. The long case has 70000 letters and one Japanese
    // character: 70002 bytes in code page 932, but 70001 UTF-16 units, so with the terminating
    // zero the registry must hold 70002 * 2 = 140004 bytes.
    for (const Case& c : cases) {
        ASSERT_TRUE(m_store.WriteProfileString("Info", c.name, c.text)) << c.name;
        // The default differs from the texts in the table, so the empty case proves that a stored
        // empty string is not taken for a missing value.
        EXPECT_EQ(m_store.GetProfileString("Info", c.name, "default"), c.text) << c.name;

        const regtest::RawValue raw = regtest::GetRaw(kInfoPath, WideFromCp932(c.name).c_str());
        ASSERT_TRUE(raw.found) << c.name;
        EXPECT_EQ(raw.type, static_cast<DWORD>(REG_SZ)) << c.name;
        // With its terminating zero.
        ASSERT_EQ(raw.bytes.size(), (c.stored.size() + 1) * sizeof(wchar_t)) << c.name;
        // The sizes were asserted equal just above, which keeps the comparison inside both
        // buffers.
        EXPECT_EQ(std::memcmp(raw.bytes.data(), c.stored.c_str(), raw.bytes.size()), 0) << c.name;
    }
}

TEST_F(RegistryProfileStoreTest, TextWrittenAsUtf16ByOthersReadsAsCodePage932) {
    const std::wstring wide = L"東京サーバー";
    // The size is in bytes and includes the terminating zero: six characters give (6 + 1) * 2 =
    // 14.
    ASSERT_TRUE(regtest::SetRaw(kInfoPath, L"Mail1", REG_SZ, wide.c_str(),
                                static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))));
    EXPECT_EQ(m_store.GetProfileString("Info", "Mail1", ""), "東京サーバー");

    // Stored without a terminating zero, or with nothing at all.
    const wchar_t abc[] = {L'a', L'b', L'c'};
    // Six bytes with no zero after them, so the reader must take the length from the value's size.
    ASSERT_TRUE(regtest::SetRaw(kInfoPath, L"Mail2", REG_SZ, abc, sizeof(abc)));
    EXPECT_EQ(m_store.GetProfileString("Info", "Mail2", "default"), "abc");
    // The value exists, though it holds no bytes, so it reads as empty text and not as the
    // default.
    ASSERT_TRUE(regtest::SetRaw(kInfoPath, L"Mail3", REG_SZ, nullptr, 0));
    EXPECT_EQ(m_store.GetProfileString("Info", "Mail3", "default"), "");
}

TEST_F(RegistryProfileStoreTest, IntegerRoundTripsAsDword) {
    // Covers both ends of the unsigned range and the largest signed value; 0xFFFFFFFF must come
    // back as an ordinary number, not as a sign of failure.
    for (uint32_t value : {0u, 1u, 2u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        ASSERT_TRUE(m_store.WriteProfileInt("Info", "MailCheck1", value));
        // The default 9 is not among the tested values, so a failed read cannot pass for a good
        // one.
        EXPECT_EQ(m_store.GetProfileInt("Info", "MailCheck1", 9), value);
        const regtest::RawValue raw = regtest::GetRaw(kInfoPath, L"MailCheck1");
        EXPECT_EQ(raw.type, static_cast<DWORD>(REG_DWORD));
        ASSERT_EQ(raw.bytes.size(), 4u);
        uint32_t stored = 0;
        std::memcpy(&stored, raw.bytes.data(), 4);
        EXPECT_EQ(stored, value);
    }
}

TEST_F(RegistryProfileStoreTest, ValueOfAnotherFormReadsAsDefault) {
    const DWORD one = 1;
    const wchar_t oneText[] = L"1";
    const BYTE shortBytes[] = {1, 0};
    // The same four bytes as a REG_DWORD of 1, so BinaryInt can be refused only for its type, not
    // for its size or content.
    const BYTE fourBytes[] = {1, 0, 0, 0};
    const BYTE eightBytes[] = {1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(regtest::SetRaw(kInfoPath, L"DwordText", REG_DWORD, &one, sizeof(one)));
    ASSERT_TRUE(regtest::SetRaw(kInfoPath, L"BinaryText", REG_BINARY, fourBytes, 4));
    ASSERT_TRUE(regtest::SetRaw(kInfoPath, L"StringInt", REG_SZ, oneText, sizeof(oneText)));
    ASSERT_TRUE(regtest::SetRaw(kInfoPath, L"ShortBinaryInt", REG_BINARY, shortBytes, 2));
    ASSERT_TRUE(regtest::SetRaw(kInfoPath, L"BinaryInt", REG_BINARY, fourBytes, 4));
    ASSERT_TRUE(regtest::SetRaw(kInfoPath, L"QwordInt", REG_QWORD, eightBytes, 8));

    EXPECT_EQ(m_store.GetProfileString("Info", "DwordText", "25"), "25");
    EXPECT_EQ(m_store.GetProfileString("Info", "BinaryText", "25"), "25");
    // The stored values stand for 1 and the default is 7, so a conversion by the store would show
    // at once.
    for (const char* key : {"StringInt", "ShortBinaryInt", "BinaryInt", "QwordInt"}) {
        EXPECT_EQ(m_store.GetProfileInt("Info", key, 7), 7u) << key;
    }
    // The wrong value is left alone.
    EXPECT_EQ(regtest::GetRaw(kInfoPath, L"DwordText").type, static_cast<DWORD>(REG_DWORD));
}

TEST_F(RegistryProfileStoreTest, SecretIsStoredProtectedAndReadBack) {
    const std::string password = "pa55-パスワード";
    const std::wstring widePassword = L"pa55-パスワード";
    // A plain string is put under the name first, to show that writing the secret replaces both
    // the old data and its REG_SZ type.
    ASSERT_TRUE(m_store.WriteProfileString("Info", "SmtpPassword1", "old text"));
    ASSERT_TRUE(m_store.WriteProfileSecret("Info", "SmtpPassword1", password));

    const regtest::RawValue raw = regtest::GetRaw(kInfoPath, L"SmtpPassword1");
    ASSERT_TRUE(raw.found);
    EXPECT_EQ(raw.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_GT(raw.bytes.size(), password.size());
    // The password is looked for in code page 932, where it takes 15 bytes, then by its ASCII
    // start alone, then in UTF-16, where its 10 characters take 20 bytes.
    EXPECT_FALSE(Contains(raw.bytes, password.data(), password.size()));
    EXPECT_FALSE(Contains(raw.bytes, "pa55", 4));
    EXPECT_FALSE(Contains(raw.bytes, widePassword.data(), widePassword.size() * 2));
    EXPECT_EQ(m_store.GetProfileSecret("Info", "SmtpPassword1"), password);

    // An empty secret reads back just like a missing one, so the raw type is what proves that a
    // value was written.
    ASSERT_TRUE(m_store.WriteProfileSecret("Info", "SmtpPassword2", ""));
    EXPECT_EQ(regtest::GetRaw(kInfoPath, L"SmtpPassword2").type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(m_store.GetProfileSecret("Info", "SmtpPassword2"), "");
}

TEST_F(RegistryProfileStoreTest, StringUnderPasswordKeyIsThePassword) {
    // Text typed in by hand is accepted as the password and converted to code page 932. A number
    // under such a name is not turned into text and reads as empty.
    const std::wstring wide = L"手入力pass";
    ASSERT_TRUE(regtest::SetRaw(kInfoPath, L"SmtpPassword1", REG_SZ, wide.c_str(),
                                static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))));
    EXPECT_EQ(m_store.GetProfileSecret("Info", "SmtpPassword1"), "手入力pass");

    const DWORD number = 1234;
    ASSERT_TRUE(regtest::SetRaw(kInfoPath, L"SmtpPassword2", REG_DWORD, &number, 4));
    EXPECT_EQ(m_store.GetProfileSecret("Info", "SmtpPassword2"), "");
}

TEST_F(RegistryProfileStoreTest, DamagedProtectedValueReadsAsEmpty) {
    ASSERT_TRUE(m_store.WriteProfileSecret("Info", "SmtpPassword1", "secret"));
    const std::vector<BYTE> good = regtest::GetRaw(kInfoPath, L"SmtpPassword1").bytes;
    // Both the index size() - 5 and the cut at half the length below rely on there being data.
    ASSERT_FALSE(good.empty());

    // A changed byte in the signature at the end (Wine does not check every header byte).
    std::vector<BYTE> flippedEnd = good;
    // XOR with a value other than zero is certain to change the byte, while the length stays as it
    // was.
    flippedEnd[flippedEnd.size() - 5] ^= 0x5A;
    const std::vector<BYTE> truncated(good.begin(), good.begin() + good.size() / 2);
    const std::vector<BYTE> garbage(64, 0xA5);
    const std::vector<BYTE> empty;
    const std::vector<BYTE>* damaged[] = {&flippedEnd, &truncated, &garbage, &empty};
    for (size_t i = 0; i < sizeof(damaged) / sizeof(damaged[0]); ++i) {
        const std::vector<BYTE>& bytes = *damaged[i];
        ASSERT_TRUE(regtest::SetRaw(kInfoPath, L"SmtpPassword1", REG_BINARY,
                                    bytes.empty() ? nullptr : bytes.data(),
                                    static_cast<DWORD>(bytes.size())));
        EXPECT_EQ(m_store.GetProfileSecret("Info", "SmtpPassword1"), "") << "case " << i;
    }
}

TEST_F(RegistryProfileStoreTest, AnotherProfileNameReadsItsOwnDefaults) {
    ASSERT_TRUE(m_store.WriteProfileString("TimeString", "MinutesString", "30"));
    ASSERT_TRUE(m_store.WriteProfileInt("Info", "MailCheck1", 1));
    ASSERT_TRUE(m_store.WriteProfileSecret("Info", "SmtpPassword1", "secret"));

    // The profile name is part of the key path, so a new name starts from defaults even under the
    // same maker.
    CRegistryProfileStore renamed(kMaker, "TovrelRenamed");
    EXPECT_EQ(renamed.GetProfileString("TimeString", "MinutesString", "15"), "15");
    EXPECT_EQ(renamed.GetProfileInt("Info", "MailCheck1", 0), 0u);
    EXPECT_EQ(renamed.GetProfileSecret("Info", "SmtpPassword1"), "");
    // The same profile through a second object sees the values at once.
    CRegistryProfileStore again(kMaker, kProfile);
    EXPECT_EQ(again.GetProfileString("TimeString", "MinutesString", "15"), "30");
}

TEST_F(RegistryProfileStoreTest, EmptyNameOrSectionNeitherReadsNorWrites) {
    // Leaving the empty maker out of the path would give Software\TovrelSettingsTest, which lies
    // outside the key the fixture deletes, so the test checks that no such key appears.
    CRegistryProfileStore noMaker("", kProfile);
    EXPECT_FALSE(noMaker.WriteProfileString("Info", "Mail1", "x"));
    EXPECT_EQ(noMaker.GetProfileString("Info", "Mail1", "default"), "default");
    EXPECT_FALSE(regtest::KeyExists(L"Software\\TovrelSettingsTest"));
    // With the section left out, the value would land in the profile key itself, hence the count
    // taken there.
    EXPECT_FALSE(m_store.WriteProfileInt("", "MailCheck1", 1));
    EXPECT_EQ(regtest::ValueCount(kProfilePath), 0u);
}

TEST(ModuleName, IsTheFileNameWithoutFolderAndExtension) {
    // Null stands for the running program, so the expected text must follow the name of the test
    // executable.
    EXPECT_EQ(ModuleName(nullptr), "settings_registry_test");
    std::string system = ModuleName(GetModuleHandleW(L"kernel32.dll"));
    // The case in which the system reports its own file name is not fixed, so the name is lowered
    // before comparing.
    std::transform(system.begin(), system.end(), system.begin(), ::tolower);
    EXPECT_EQ(system, "kernel32");
}

}  // namespace
