// Pellquin.dll's outside: its export table, calling convention, COM entry points, type
// library, registration and version resource.
#include "tests/maildll/PellquinTestSupport_win.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Loads Pellquin.dll into the test process and checks what a foreign caller could observe, by
// reading the mapped image, calling its exports and asking Windows about its resources. Tests on
// PellquinLibraryTest get a loaded library of their own; PellquinRegistrationTest adds a cleanup
// of the type library keys before and after, because its tests write to the machine's registry.
// The load-and-unload test uses no fixture, so that it alone decides when the module goes. For the
// refusal cases, temporary copies of the DLL get another TYPELIB resource and are then loaded and
// asked to register.
std::vector<std::pair<DWORD, std::string>> ExportTable(HMODULE module) {
    // The handle of a module loaded as an image is the address it is mapped at, so adding base
    // turns each relative address below into a pointer.
    const BYTE* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // The 32-bit layout is fixed here; in a 64-bit image the data directory lies at another
    // offset.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    // Runs parallel to names, but holds zero-based indexes into the function table. With a Base of
    // 1, index 0 is ordinal 1.
    const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    std::vector<std::pair<DWORD, std::string>> table;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        table.emplace_back(exports->Base + ordinals[i],
                           reinterpret_cast<const char*>(base + names[i]));
    }
    // The linker orders names alphabetically, DllCanUnloadNow before SendMail; sorting the pairs
    // puts them in ordinal order, as the expected list has them.
    std::sort(table.begin(), table.end());
    // Counts the slots of the function table, so it also shows an export by ordinal alone, which
    // the loop over names cannot see.
    EXPECT_EQ(exports->NumberOfFunctions, 5u) << "exports without a name";
    return table;
}

// How far the stack pointer moved over one call with two 32-bit arguments: 0 when the callee
// removed them, as the standard calling convention asks, -8 when it left them.
int32_t StackChangeOverCall(FARPROC function, const char* text, DWORD second) {
    // The asm saves esp in edi, which the callee must preserve, and pushes the second argument
    // first. The two pushes lower esp by 8; a callee ending in "ret 8" brings it back, giving 0,
    // while a plain "ret" leaves -8. Restoring esp from edi repairs the stack in both cases.
    int32_t change;
    // The three copies are in-out operands because the callee may overwrite eax, ecx and edx; the
    // compiler must not expect the old values there after the call.
    const char* a = text;
    DWORD c = second;
    FARPROC d = function;
    asm volatile(
        "movl %%esp, %%edi\n\t"
        "pushl %%ecx\n\t"
        "pushl %%eax\n\t"
        "call *%%edx\n\t"
        "movl %%esp, %0\n\t"
        "subl %%edi, %0\n\t"
        "movl %%edi, %%esp\n\t"
        : "=r"(change), "+a"(a), "+c"(c), "+d"(d)
        :
        : "edi", "memory", "cc");
    return change;
}

class PellquinLibraryTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests use m_library without
    // checking it again.
    void SetUp() override { ASSERT_NE(m_library.Get(), nullptr) << "Pellquin.dll not loaded"; }
    CLoadedLibrary m_library{PellquinPath()};
};

TEST_F(PellquinLibraryTest, ExportsExactlyTheFiveEntriesByUndecoratedNameAndOrdinal) {
    const std::vector<std::pair<DWORD, std::string>> expected = {
        {1, "SendMail"},          {2, "DllCanUnloadNow"},     {3, "DllGetClassObject"},
        {4, "DllRegisterServer"}, {5, "DllUnregisterServer"},
    };
    EXPECT_EQ(ExportTable(m_library.Get()), expected);
    for (const auto& entry : expected) {
        const FARPROC byName = GetProcAddress(m_library.Get(), entry.second.c_str());
        // The ordinal travels in the low word of the name pointer with the high word zero, which
        // is how GetProcAddress tells it from a string.
        const FARPROC byOrdinal =
            GetProcAddress(m_library.Get(), MAKEINTRESOURCEA(static_cast<WORD>(entry.first)));
        EXPECT_NE(byName, nullptr) << entry.second;
        EXPECT_EQ(byName, byOrdinal) << entry.second;
    }
    // The decorated forms, with 8 for the bytes of arguments, must not be exported in place of or
    // beside the plain name.
    EXPECT_EQ(GetProcAddress(m_library.Get(), "SendMail@8"), nullptr);
    EXPECT_EQ(GetProcAddress(m_library.Get(), "_SendMail@8"), nullptr);
}

TEST_F(PellquinLibraryTest, SendMailRemovesItsEightBytesOfArguments) {
    // Nothing is configured under the library's profile, so the call returns at once.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Quenfold\\Pellquin");
    const FARPROC sendMail = GetProcAddress(m_library.Get(), "SendMail");
    ASSERT_NE(sendMail, nullptr);
    EXPECT_EQ(StackChangeOverCall(sendMail, "x", 0), 0);
    // The callee has to remove eight bytes whatever the arguments hold, so a null text and a
    // second argument with all bits set must also give 0.
    EXPECT_EQ(StackChangeOverCall(sendMail, nullptr, 0xFFFFFFFF), 0);
}

TEST_F(PellquinLibraryTest, HasNoClassesAndCanAlwaysUnload) {
    const auto canUnload = m_library.Find<NoArgumentFunction>("DllCanUnloadNow");
    const auto getClassObject = m_library.Find<GetClassObjectFunction>("DllGetClassObject");
    ASSERT_NE(canUnload, nullptr);
    ASSERT_NE(getClassObject, nullptr);
    EXPECT_EQ(canUnload(), S_OK);

    const GUID someClass = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    const GUID* classes[] = {&GUID_NULL, &kExpectedLibid, &someClass, &IID_IClassFactory};
    const GUID* interfaces[] = {&IID_IClassFactory, &IID_IUnknown};
    for (const GUID* clsid : classes) {
        for (const GUID* iid : interfaces) {
            // Starts as a non-null dummy, so that the null check below proves the call itself
            // cleared the pointer.
            void* object = reinterpret_cast<void*>(0x1234);
            EXPECT_EQ(getClassObject(*clsid, *iid, &object), CLASS_E_CLASSNOTAVAILABLE);
            EXPECT_EQ(object, nullptr);
        }
    }
    // Without an out pointer the same error must come back, with no write through the null.
    EXPECT_EQ(getClassObject(someClass, IID_IClassFactory, nullptr), CLASS_E_CLASSNOTAVAILABLE);
    // Asked again to show that the refused requests left nothing behind that would hold the
    // library in memory.
    EXPECT_EQ(canUnload(), S_OK);
}

TEST(PellquinLoad, UnloadsAndLoadsAgain) {
    {
        CLoadedLibrary library(PellquinPath());
        ASSERT_NE(library.Get(), nullptr);
        // GetModuleHandleW takes no reference, so this check does not keep the module loaded past
        // the end of the block.
        EXPECT_EQ(GetModuleHandleW(L"Pellquin.dll"), library.Get());
    }
    EXPECT_EQ(GetModuleHandleW(L"Pellquin.dll"), nullptr);
    CLoadedLibrary again(PellquinPath());
    ASSERT_NE(again.Get(), nullptr);
    const auto canUnload = again.Find<NoArgumentFunction>("DllCanUnloadNow");
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(PellquinLibraryTest, CarriesAnEmptyTypeLibraryNamedPellquin) {
    ITypeLib* lib = nullptr;
    // REGKIND_NONE loads the type library from the DLL's resource without registering it, so this
    // test leaves the registry alone.
    ASSERT_EQ(LoadTypeLibEx(PellquinPath().c_str(), REGKIND_NONE, &lib), S_OK);
    TLIBATTR* attributes = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attributes), S_OK);
    EXPECT_TRUE(IsEqualGUID(attributes->guid, kExpectedLibid));
    EXPECT_EQ(attributes->wMajorVerNum, 1);
    EXPECT_EQ(attributes->wMinorVerNum, 0);
    EXPECT_EQ(attributes->lcid, 0x0409u);
    EXPECT_EQ(attributes->syskind, SYS_WIN32);
    // The attributes belong to the type library and must be handed back through it before its
    // Release.
    lib->ReleaseTLibAttr(attributes);
    EXPECT_EQ(lib->GetTypeInfoCount(), 0u);
    BSTR name = nullptr;
    // Index -1 asks for the documentation of the library itself instead of one of its types. The
    // returned BSTR is the caller's to free.
    ASSERT_EQ(lib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::wstring(name), L"Pellquin");
    SysFreeString(name);
    lib->Release();
}

TEST_F(PellquinLibraryTest, VersionResourceNamesTheLibrary) {
    const std::wstring path = PellquinPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // VerQueryValueW returns pointers into data, so the buffer must outlive fixed, translation and
    // value.
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each half holds two 16-bit parts: 0x00010000 is 1.0 and 0x00000001 is 0.1, together version
    // 1.0.0.1.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // One translation is two WORDs, language then code page, so fewer than 4 bytes would leave
    // translation[1] unreadable.
    ASSERT_GE(length, 4u);
    wchar_t block[64];
    // The strings sit under a block named by eight hex digits; language 0x0409 with code page
    // 0x04B0 would give "040904b0".
    swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    for (const wchar_t* entry : {L"InternalName", L"OriginalFilename"}) {
        wchar_t* value = nullptr;
        ASSERT_TRUE(VerQueryValueW(data.data(), (std::wstring(block) + entry).c_str(),
                                   reinterpret_cast<void**>(&value), &length))
            << entry;
        EXPECT_EQ(std::wstring(value), L"Pellquin.dll");
    }
}

bool ClassesKeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    // Any failure to open counts as absent, a refused access included.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::wstring ClassesText(const std::wstring& path) {
    wchar_t value[1024] = {};
    DWORD size = sizeof(value);
    // The null value name reads the key's default value, where a type library's path is
    // registered. Text too long for the buffer also ends up as "<missing>".
    if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS) {
        return L"<missing>";
    }
    return value;
}

const std::wstring kTypeLibKey = std::wstring(L"TypeLib\\") + kLibidText;
const wchar_t kOtherTypeLibKey[] = L"TypeLib\\{5E1C0F4A-3B2D-4C6E-9A8B-7F6E5D4C3B2A}";

class PellquinRegistrationTest : public PellquinLibraryTest {
protected:
    void SetUp() override {
        // If loading fails, the assertion returns only from the base SetUp; Clean still runs, but
        // the test body does not.
        PellquinLibraryTest::SetUp();
        Clean();
    }
    void TearDown() override { Clean(); }
    static void Clean() {
        // The results are ignored, since the keys are normally absent. Clearing before a test as
        // well removes what an interrupted run left.
        RegDeleteTreeW(HKEY_CLASSES_ROOT, kTypeLibKey.c_str());
        RegDeleteTreeW(HKEY_CLASSES_ROOT, kOtherTypeLibKey);
    }
};

TEST_F(PellquinRegistrationTest, RegisterThenUnregisterLeavesNothingOfTheLibid) {
    const auto registerServer = m_library.Find<NoArgumentFunction>("DllRegisterServer");
    const auto unregisterServer = m_library.Find<NoArgumentFunction>("DllUnregisterServer");
    ASSERT_NE(registerServer, nullptr);
    ASSERT_NE(unregisterServer, nullptr);

    ASSERT_EQ(registerServer(), S_OK);
    wchar_t modulePath[MAX_PATH] = {};
    GetModuleFileNameW(m_library.Get(), modulePath, MAX_PATH);
    EXPECT_TRUE(ClassesKeyExists(kTypeLibKey + L"\\1.0"));
    // The key path is version 1.0, language 0x0409 written without its leading zero, and platform.
    // Case is ignored because Windows paths may differ in it.
    EXPECT_EQ(lstrcmpiW(ClassesText(kTypeLibKey + L"\\1.0\\409\\win32").c_str(), modulePath), 0)
        << ClassesText(kTypeLibKey + L"\\1.0\\409\\win32");
    // Registering again is harmless.
    EXPECT_EQ(registerServer(), S_OK);

    // One call must undo both registrations above; they are not counted.
    EXPECT_EQ(unregisterServer(), S_OK);
    EXPECT_FALSE(ClassesKeyExists(kTypeLibKey));
    // Nothing left to remove.
    EXPECT_EQ(unregisterServer(), static_cast<HRESULT>(SELFREG_E_TYPELIB));
}

BOOL CALLBACK FirstLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD found, LONG_PTR out) {
    *reinterpret_cast<WORD*>(out) = found;
    // Stops the enumeration at the first language found.
    return FALSE;
}

std::vector<BYTE> ReadWholeFile(const std::wstring& path) {
    std::vector<BYTE> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    BYTE buffer[4096];
    DWORD got = 0;
    // A successful read of zero bytes marks the end of the file: 5000 bytes arrive as 4096, 904
    // and 0. A failed read ends the loop too, keeping what was read so far.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    CloseHandle(file);
    return bytes;
}

// A copy of the library whose TYPELIB 1 holds `replacement` instead.
std::wstring CopyWithTypeLib(const wchar_t* name, const std::vector<BYTE>& replacement) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + name;
    if (!CopyFileW(PellquinPath().c_str(), path.c_str(), FALSE)) return std::wstring();
    // The resource's language as the build gave it.
    WORD language = 0;
    // Mapped as data, the copy runs no code of its own. It must be freed before the update, which
    // has to rewrite the file.
    HMODULE image = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!image) return std::wstring();
    // Resources are keyed by type, name and language. Writing under another language would add a
    // second TYPELIB 1 beside the built one instead of replacing it.
    EnumResourceLanguagesW(image, L"TYPELIB", MAKEINTRESOURCEW(1), FirstLanguage,
                           reinterpret_cast<LONG_PTR>(&language));
    FreeLibrary(image);
    HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
    if (!update) return std::wstring();
    // The change is only queued here; EndUpdateResourceW with FALSE writes it to the file.
    if (!UpdateResourceW(update, L"TYPELIB", MAKEINTRESOURCEW(1), language,
                         const_cast<BYTE*>(replacement.data()),
                         static_cast<DWORD>(replacement.size())) ||
        !EndUpdateResourceW(update, FALSE)) {
        return std::wstring();
    }
    return path;
}

TEST_F(PellquinRegistrationTest, RefusesADamagedOrForeignTypeLibrary) {
    const std::vector<BYTE> other = ReadWholeFile(TestFolder() + L"OtherTypeLib.tlb");
    ASSERT_GT(other.size(), 4u);
    const std::vector<BYTE> damaged(64, 0x5A);

    const struct {
        const wchar_t* name;
        // Only a reference, so damaged and other must outlive the table.
        const std::vector<BYTE>& typeLib;
    } cases[] = {{L"PellquinWithDamagedTypeLib.dll", damaged},
                 {L"PellquinWithForeignTypeLib.dll", other}};
    for (const auto& c : cases) {
        const std::wstring path = CopyWithTypeLib(c.name, c.typeLib);
        ASSERT_FALSE(path.empty()) << c.name;
        {
            // The inner block unloads the copy before DeleteFileW, as Windows does not delete the
            // file of a loaded DLL.
            CLoadedLibrary copy(path);
            ASSERT_NE(copy.Get(), nullptr);
            const auto registerServer = copy.Find<NoArgumentFunction>("DllRegisterServer");
            ASSERT_NE(registerServer, nullptr);
            EXPECT_EQ(registerServer(), static_cast<HRESULT>(SELFREG_E_TYPELIB)) << c.name;
        }
        EXPECT_FALSE(ClassesKeyExists(kTypeLibKey)) << c.name;
        // A foreign library registered under its own id would not show under kTypeLibKey, so the
        // second key is checked too.
        EXPECT_FALSE(ClassesKeyExists(kOtherTypeLibKey)) << c.name;
        DeleteFileW(path.c_str());
        // Keeps a key wrongly left by one case from failing the next.
        Clean();
    }
}

}  // namespace
