/*
 * Drives a Windows program from outside for tests. CTovrelProcess copies the executable into a
 * folder of its own, starts it inside a job, finds its windows and ends it again. The free
 * functions prepare and read what the program shares with a test: registry profile, target list,
 * log and saved mail. Windows are read and operated through messages with a time limit, and nearly
 * every wait goes through WaitUntil. A test usually calls ResetState, writes settings, calls
 * Start, then one of the main window waits, since Control and the tray calls need the window those
 * store.
 */
#include "tests/app/UiDriver_win.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace uidriver {

// Titles are compared whole, which is what tells the main dialog from a message box: both have the
// window class #32770.
const wchar_t kMainTitle[] = L"Tovrel Ver1.13";
const wchar_t kMessageTitle[] = L"Tovrel";
const wchar_t kMailTitle[] = L"メールアドレスの設定";

namespace {

const wchar_t kProfileKey[] = L"Software\\Quenfold\\Tovrel";

// On success the call returns the length without the terminator, so at most 4095 here; for a
// longer value it returns the size it would need. Unset, empty and too long therefore all come
// back as an empty string.
std::wstring EnvironmentValue(const wchar_t* name) {
    wchar_t buffer[4096];
    DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
    if (n == 0 || n >= 4096) return {};
    return std::wstring(buffer, n);
}

// A host path ("/work/...") as Wine sees it: the Z: drive maps the host's root.
std::wstring WindowsPathOf(const std::wstring& path) {
    // "/work/out" becomes "Z:\work\out". An empty path or one that does not begin with a slash,
    // such as a drive path, is returned unchanged.
    if (path.empty() || path[0] != L'/') return path;
    std::wstring out = L"Z:" + path;
    for (auto& c : out)
        if (c == L'/') c = L'\\';
    return out;
}

std::wstring WithBackslash(std::wstring path) {
    // An empty path stays empty, so that joining a name to it gives a relative path and not one at
    // the drive's root.
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path;
}

// A registry value with its type, as stored.
std::optional<profile::RawValue> ReadRawValue(HKEY root, const std::wstring& path,
                                              const wchar_t* name) {
    // Reads in two steps: the first query gives the size, the second the bytes. A missing key, a
    // missing value and a failed read all give nullopt, while an empty value gives a RawValue with
    // no bytes. Strings keep whatever terminator was stored, so callers that want text must strip
    // it.
    CRegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
        return std::nullopt;
    profile::RawValue value;
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.data.resize(size);
    if (RegQueryValueExW(key.Get(), name, nullptr, &value.type, value.data.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // The second query reports the bytes it really wrote, which may be fewer than were asked for.
    value.data.resize(size);
    return value;
}

}  // namespace

// Polls until `done` holds or the time is up. The condition is tested before the clock, so it runs
// at least once even with a timeout of 0, and once more after the last sleep. The wait can overrun
// by about one step plus the time `done` itself takes, which matters when the condition sends
// messages with limits of their own.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (done()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(stepMs);
    }
}

std::wstring BinaryDir() { return WindowsPathOf(EnvironmentValue(L"TOVREL_BINARY_DIR")); }
std::wstring TovrelExePath() { return WithBackslash(BinaryDir()) + L"bin\\Tovrel.exe"; }
std::wstring PeerDir() { return WindowsPathOf(EnvironmentValue(L"TOVREL_PEER_DIR")); }
std::wstring KestpingStubPath() { return WithBackslash(BinaryDir()) + L"bin\\stub\\Kestping.exe"; }
std::wstring KestpingExePath() { return WithBackslash(BinaryDir()) + L"bin\\Kestping.exe"; }

// The text is converted twice, first to learn the size and then into the buffer. Passing the
// length keeps embedded nulls and leaves the terminator out of the count. Empty text returns early
// because the API rejects a length of 0. Characters that code page 932 lacks are replaced without
// any notice to the caller.
std::string Cp932(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(932, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(932, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::wstring FromCp932(const std::string& bytes) {
    if (bytes.empty()) return {};
    int n = MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// ---- files

std::optional<std::string> ReadFileBytes(const std::wstring& path) {
    // Sharing everything lets the program go on writing, renaming or deleting the file while it is
    // read here. The open still fails while the program holds the file without read sharing; that
    // gives nullopt, as a missing file does, whereas an empty file gives an empty string.
    CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string out;
    char buffer[8192];
    DWORD got = 0;
    while (ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        out.append(buffer, got);
    return out;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    // The program may hold the file alone for a moment (the list while a pass reads it, with
    // the interval at 0 a pass is always near): the write is tried again for a while.
    CFileHandle file;
    // A sharing violation alone is worth another try. Any other error, such as a missing folder,
    // ends the wait at once and the write fails without using up the five seconds.
    WaitUntil(
        [&] {
            const HANDLE opened = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            // Taken before Attach, which may make system calls of its own and change the last
            // error.
            const DWORD error = GetLastError();
            file.Attach(opened);
            return static_cast<bool>(file) || error != ERROR_SHARING_VIOLATION;
        },
        5000, 20);
    if (!file) return false;
    DWORD written = 0;
    // CREATE_ALWAYS has already cut the file to nothing, so empty contents need no write.
    // Otherwise a short write counts as a failure.
    return bytes.empty() || (WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                       &written, nullptr) &&
                             written == bytes.size());
}

// Tries again only while the file exists but cannot be opened. A missing file ends the wait at
// once. The result is an empty string for a file that is missing, empty or still held at the
// timeout, so a caller that must tell these apart needs FileExists or ReadFileBytes.
std::string ReadFileWhenFree(const std::wstring& path, DWORD timeoutMs) {
    std::optional<std::string> bytes;
    WaitUntil(
        [&] {
            bytes = ReadFileBytes(path);
            return bytes.has_value() || !FileExists(path);
        },
        timeoutMs, 20);
    return bytes.value_or("");
}

bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Deletes a file or a folder with all it holds, depth first. A path that does not exist counts as
// success, so callers may repeat the call until it returns true.
bool RemoveTree(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // DeleteFile refuses a read-only file, so the attribute is dropped first.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileW(path.c_str()) != FALSE;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((WithBackslash(path) + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            // The result can be ignored: if a child is left behind, the folder is not empty, and
            // RemoveDirectory below fails and reports it.
            RemoveTree(WithBackslash(path) + name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return RemoveDirectoryW(path.c_str()) != FALSE;
}

// Asks the system on each call, so the answer follows the Common AppData registry values that
// CMissingCommonAppData bends. The path ends in a backslash; ResetState relies on that when it
// cuts off the last character.
std::wstring DataFolder() {
    wchar_t common[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common);
    return WithBackslash(common) + L"Tovrel\\";
}
std::wstring TargetFilePath() { return DataFolder() + L"URL.TXT"; }
std::wstring LogFolder() { return DataFolder() + L"Log"; }

std::wstring TodayLogPath() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t name[64];
    // Month and day are padded to two digits: 5 March 2024 gives 20240305LogFile.txt. The date is
    // local time and is read on each call, so a test that runs across midnight moves on to another
    // file.
    swprintf(name, 64, L"%d%02d%02dLogFile.txt", now.wYear, now.wMonth, now.wDay);
    return LogFolder() + L"\\" + name;
}

std::vector<std::string> TodayLogLines() {
    const std::string bytes = ReadFileWhenFree(TodayLogPath());
    std::vector<std::string> lines;
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = bytes.find("\r\n", start);
        // A last line with no line end may still be in the middle of being written, so it is left
        // out: "a\r\nb" gives just "a". Empty lines between two line ends are kept.
        if (end == std::string::npos) break;
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// ---- profile

namespace profile {

namespace {
std::wstring SectionKey(const wchar_t* section) {
    return std::wstring(kProfileKey) + L"\\" + section;
}
}  // namespace

// The results are ignored because a profile that is not there is already cleared.
void Clear() {
    RegDeleteTreeW(HKEY_CURRENT_USER, kProfileKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, kProfileKey);
}

static bool SetRaw(const wchar_t* section, const wchar_t* name, DWORD type, const void* data,
                   DWORD size) {
    CRegKey key;
    // Opens the section or creates it along with any missing parent keys, so a setting can be
    // written straight after Clear.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SectionKey(section).c_str(), 0, nullptr, 0, KEY_WRITE,
                        nullptr, key.Receive(), nullptr) != ERROR_SUCCESS)
        return false;
    return RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

bool SetString(const wchar_t* section, const wchar_t* name, const std::wstring& value) {
    // The size is in bytes and includes the terminator: "abc" is stored as (3 + 1) * 2 = 8 bytes.
    return SetRaw(section, name, REG_SZ, value.c_str(),
                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool SetDword(const wchar_t* section, const wchar_t* name, DWORD value) {
    return SetRaw(section, name, REG_DWORD, &value, sizeof value);
}

std::optional<RawValue> Get(const wchar_t* section, const wchar_t* name) {
    return ReadRawValue(HKEY_CURRENT_USER, SectionKey(section), name);
}

std::optional<std::wstring> GetString(const wchar_t* section, const wchar_t* name) {
    auto raw = Get(section, name);
    // A value of another type counts as absent, so a test notices when the program stores a number
    // where text is expected.
    if (!raw || raw->type != REG_SZ) return std::nullopt;
    // A REG_SZ value may be stored with a terminator, without one or with several. The text is
    // built from the byte count, and the trailing nulls are then removed.
    std::wstring text(reinterpret_cast<const wchar_t*>(raw->data.data()),
                      raw->data.size() / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

std::optional<DWORD> GetDword(const wchar_t* section, const wchar_t* name) {
    auto raw = Get(section, name);
    if (!raw || raw->type != REG_DWORD || raw->data.size() != sizeof(DWORD)) return std::nullopt;
    DWORD value;
    // Copied and not cast, because the byte buffer is not a DWORD object.
    memcpy(&value, raw->data.data(), sizeof value);
    return value;
}

}  // namespace profile

namespace smtppeer {

const wchar_t kUser[] = L"tovrel-test";
const wchar_t kPassword[] = L"Pell-quin-7";

// Writes one account's settings with the number appended to each name: for n = 2 these are
// "MailCheck2", "Mail2", "FromMail2" and so on. The server is this machine, and the port is stored
// as text, not as a DWORD. The chain stops at the first write that fails, leaving the earlier
// values in place.
bool ConfigureAccount(int n, const std::wstring& to, const std::wstring& from) {
    const std::wstring d = std::to_wstring(n);
    auto name = [&](const wchar_t* key) { return std::wstring(key) + d; };
    return profile::SetDword(L"Info", name(L"MailCheck").c_str(), 1) &&
           profile::SetString(L"Info", name(L"Mail").c_str(), to) &&
           profile::SetString(L"Info", name(L"FromMail").c_str(), from) &&
           profile::SetString(L"Info", name(L"StmpMail").c_str(), L"127.0.0.1") &&
           profile::SetString(L"Info", name(L"SmtpAcaunt").c_str(), kUser) &&
           profile::SetString(L"Info", name(L"SmtpPassword").c_str(), kPassword) &&
           profile::SetString(L"Info", name(L"SmtpPortNo").c_str(), std::to_wstring(kPort));
}

static std::wstring MailFolder() { return WithBackslash(PeerDir()) + L"smtp_mail\\"; }

std::vector<int> SavedMail() {
    std::vector<int> numbers;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((MailFolder() + L"*.eml").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return numbers;
    do {
        // _wtoi reads the leading digits and stops at the dot: "12.eml" gives 12. A name that does
        // not begin with a number gives 0 and is left out.
        int n = _wtoi(found.cFileName);
        if (n > 0) numbers.push_back(n);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The search returns names in the file system's order, where "10.eml" may come before "2.eml";
    // sorting the numbers puts 2 first.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::string MailData(int number) {
    // An absent or unreadable file gives an empty string, just as an empty message would. The
    // number is one that SavedMail returned.
    return ReadFileBytes(MailFolder() + std::to_wstring(number) + L".eml").value_or("");
}
std::string MailEnvelope(int number) {
    return ReadFileBytes(MailFolder() + std::to_wstring(number) + L".json").value_or("");
}

}  // namespace smtppeer

namespace {
const wchar_t kUserShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const wchar_t kCommonAppData[] = L"Common AppData";
// Serves both as the unusable path and as the mark by which RepairCommonAppData later recognises a
// value that was never put back.
const wchar_t kNowhere[] = L"Q:\\nowhere\\x";

std::optional<profile::RawValue> GetMachineValue(const wchar_t* path, const wchar_t* name) {
    return ReadRawValue(HKEY_LOCAL_MACHINE, path, name);
}

bool SetMachineValue(const wchar_t* path, const wchar_t* name, DWORD type, const void* data,
                     DWORD size) {
    CRegKey key;
    // Opens an existing key and does not create one, so a machine without these keys is left as it
    // is.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_SET_VALUE, key.Receive()) != ERROR_SUCCESS)
        return false;
    return RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

bool SetMachineText(const wchar_t* path, DWORD type, const std::wstring& text) {
    return SetMachineValue(path, kCommonAppData, type, text.c_str(),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void Restore(const wchar_t* path, const std::optional<profile::RawValue>& value) {
    // Nothing saved means that the value did not exist, and the constructor does not write to a
    // value it did not find, so there is nothing to undo.
    if (value)
        SetMachineValue(path, kCommonAppData, value->type, value->data.data(),
                        static_cast<DWORD>(value->data.size()));
}

bool IsNowhere(const std::optional<profile::RawValue>& value) {
    if (!value) return false;
    std::wstring text(reinterpret_cast<const wchar_t*>(value->data.data()),
                      value->data.size() / sizeof(wchar_t));
    // Compares just the first 12 characters, the length of kNowhere, because the stored data also
    // carries its terminator and a whole comparison would fail.
    return text.compare(0, wcslen(kNowhere), kNowhere) == 0;
}

// Wine's own defaults, for a prefix that a dead test left bent.
void RepairCommonAppData() {
    // Each value is rewritten only if it still holds kNowhere, so a prefix with a setting of its
    // own keeps it.
    if (IsNowhere(GetMachineValue(kUserShellFolders, kCommonAppData)))
        SetMachineText(kUserShellFolders, REG_EXPAND_SZ, L"%ProgramData%");
    if (IsNowhere(GetMachineValue(kShellFolders, kCommonAppData)))
        SetMachineText(kShellFolders, REG_SZ, L"C:\\ProgramData");
}
}  // namespace

// Makes the common data folder impossible to find for as long as the object lives. Both values are
// saved, with their types, before either is overwritten. m_active tells whether the User Shell
// Folders value existed and was replaced; a test should look at it before relying on the missing
// folder.
CMissingCommonAppData::CMissingCommonAppData()
    : m_user(GetMachineValue(kUserShellFolders, kCommonAppData)),
      m_shell(GetMachineValue(kShellFolders, kCommonAppData)) {
    m_active = m_user.has_value() && SetMachineText(kUserShellFolders, REG_EXPAND_SZ, kNowhere);
    if (m_shell) SetMachineText(kShellFolders, REG_SZ, kNowhere);
}

// Writes back the saved bytes and types. If the test process is killed, this does not run, and the
// next ResetState repairs the values instead.
CMissingCommonAppData::~CMissingCommonAppData() {
    Restore(kUserShellFolders, m_user);
    Restore(kShellFolders, m_shell);
}

std::string NumberedTargetLine(int number) {
    // Converted once and kept, since long lists call this for every line. Number 42 gives a line
    // that ends in "host000042.test"; the padding keeps lines equally long up to 999999.
    static const std::string prefix = Cp932(L"HTTP　|　80ポート　|　host");
    char digits[16];
    snprintf(digits, sizeof digits, "%06d", number);
    return prefix + digits + ".test";
}

std::string NumberedTargetFile(int count, int step, int skipped) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        // `skipped` is compared with the number, not with the index. Count 3, step 2 and skipped 2
        // give the numbers 0 and 4. With a step of 0 or more, a negative `skipped` leaves nothing
        // out.
        if (i * step != skipped) bytes += NumberedTargetLine(i * step) + "\r\n";
    }
    return bytes;
}

std::string TargetFileOf(const std::vector<std::wstring>& lines) {
    std::string bytes;
    for (const std::wstring& line : lines) bytes += Cp932(line) + "\r\n";
    return bytes;
}

bool WriteTargetList(const std::vector<std::wstring>& lines) {
    return WriteFileBytes(TargetFilePath(), TargetFileOf(lines));
}

void ResetState() {
    // Must come first: DataFolder below asks the system for the path, and with the registry still
    // bent by a killed test it would not name the real folder, whose old state would then survive.
    RepairCommonAppData();
    profile::Clear();
    std::wstring folder = DataFolder();
    folder.pop_back();
    RemoveTree(folder);
}

// ---- windows

std::wstring ClassName(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// Every message to the program's windows that needs an answer goes through here, so a stuck
// program costs a test the timeout and does not hang it. True means that the window answered; what
// it answered is in `result`, and may itself be an error code. The system copies text buffers
// between processes for standard messages such as WM_GETTEXT, but not for those of the common
// controls, which is why ToolTexts needs remote memory.
bool SendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result,
                 DWORD timeoutMs) {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                               timeoutMs, result ? result : &ignored) != 0;
}

std::wstring WindowText(HWND window) {
    DWORD_PTR length = 0;
    if (!SendBounded(window, WM_GETTEXTLENGTH, 0, 0, &length)) return L"<no answer>";
    // One more character than the text, since WM_GETTEXT also writes the terminator.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendBounded(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), &got))
        return L"<no answer>";
    // WM_GETTEXTLENGTH may report more than the text really has, so the length that was copied
    // decides.
    text.resize(got);
    return text;
}

bool SetWindowTextTo(HWND window, const std::wstring& text) {
    DWORD_PTR ok = 0;
    return SendBounded(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), &ok) && ok;
}

// Returns once the button's handler has finished. If the handler opens a modal box, this waits
// until the box is closed or the time runs out; use PostClick for such a button.
bool Click(HWND button, DWORD timeoutMs) {
    return button && SendBounded(button, BM_CLICK, 0, 0, nullptr, timeoutMs);
}

bool PostClick(HWND button) { return button && PostMessageW(button, BM_CLICK, 0, 0); }

bool ChooseComboItem(HWND combo, int index) {
    if (!combo) return false;
    if (!SendBounded(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0)) return false;
    HWND parent = GetParent(combo);
    // CB_SETCURSEL does not notify the parent as a user's choice would, so the CBN_SELCHANGE
    // message is sent by hand. Without it the dialog would show the new item but not react to it.
    // The result says that both messages were answered, not that the index was valid.
    WPARAM command = MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE);
    return SendBounded(parent, WM_COMMAND, command, reinterpret_cast<LPARAM>(combo));
}

int ComboSelection(HWND combo) {
    DWORD_PTR index = 0;
    // -2 means that the window did not answer, which keeps it apart from CB_ERR, -1, which means
    // that nothing is selected.
    if (!SendBounded(combo, CB_GETCURSEL, 0, 0, &index)) return -2;
    return static_cast<int>(static_cast<LRESULT>(index));
}

namespace {
// Combo boxes and list boxes answer the same three questions under different message ids.
std::wstring ControlItem(HWND control, UINT lengthMessage, UINT textMessage, int index) {
    DWORD_PTR length = 0;
    SendBounded(control, lengthMessage, index, 0, &length);
    // The controls answer a bad index with a negative number, which looks like a huge length while
    // unsigned. It must be caught before the buffer is sized.
    if (static_cast<LRESULT>(length) < 0) return std::wstring();
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendBounded(control, textMessage, index, reinterpret_cast<LPARAM>(text.data()), &got);
    text.resize(static_cast<LRESULT>(got) < 0 ? 0 : got);
    return text;
}

std::vector<std::wstring> ControlItems(HWND control, UINT countMessage, UINT lengthMessage,
                                       UINT textMessage) {
    std::vector<std::wstring> items;
    DWORD_PTR count = 0;
    if (!SendBounded(control, countMessage, 0, 0, &count)) return items;
    // An error answer of -1 makes the loop run zero times. Each item costs two more messages, so a
    // list that changes meanwhile can give a mix of old and new items.
    for (int i = 0; i < static_cast<int>(count); ++i)
        items.push_back(ControlItem(control, lengthMessage, textMessage, i));
    return items;
}
}  // namespace

std::vector<std::wstring> ComboItems(HWND combo) {
    return ControlItems(combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

std::vector<std::wstring> ListItems(HWND list) {
    return ControlItems(list, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
}

int ListCount(HWND list) {
    DWORD_PTR count = 0;
    if (!SendBounded(list, LB_GETCOUNT, 0, 0, &count)) return -2;
    return static_cast<int>(static_cast<LRESULT>(count));
}

// An index outside the list gives an empty string, the same as an empty item; ListCount tells them
// apart.
std::wstring ListItem(HWND list, int index) {
    return ControlItem(list, LB_GETTEXTLEN, LB_GETTEXT, index);
}

int ListSelection(HWND list) {
    DWORD_PTR index = 0;
    if (!SendBounded(list, LB_GETCURSEL, 0, 0, &index)) return -2;
    return static_cast<int>(static_cast<LRESULT>(index));
}

bool IsChecked(HWND button) {
    DWORD_PTR state = 0;
    return SendBounded(button, BM_GETCHECK, 0, 0, &state) && state == BST_CHECKED;
}

std::wstring MessageBoxText(HWND box) {
    // The message text sits in the static control with the id 0xFFFF. The replacement text lets a
    // failed comparison show that the control was not there.
    HWND text = GetDlgItem(box, 0xFFFF);
    return text ? WindowText(text) : L"<no text control>";
}

namespace {
BOOL CALLBACK FindIcon(HWND child, LPARAM param) {
    // The control type is a number in the low style bits, not a flag, so it is compared under the
    // mask. A hidden icon control does not count, nor does one that holds no icon.
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON || !IsWindowVisible(child))
        return TRUE;
    DWORD_PTR icon = 0;
    if (SendBounded(child, STM_GETICON, 0, 0, &icon) && icon) {
        *reinterpret_cast<bool*>(param) = true;
        // Ends the enumeration; one icon is enough.
        return FALSE;
    }
    return TRUE;
}
}  // namespace

bool MessageBoxHasIcon(HWND box) {
    bool found = false;
    EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool WaitGone(HWND window, DWORD timeoutMs) {
    return WaitUntil([&] { return !IsWindow(window); }, timeoutMs);
}

// ---- the process

CTovrelProcess::CTovrelProcess() : CTovrelProcess(Options{}) {}
CTovrelProcess::CTovrelProcess(Options options) : m_options(std::move(options)) {}

CTovrelProcess::~CTovrelProcess() {
    // Has to come before the folder is removed: Windows does not delete the image file of a
    // running process.
    Terminate();
    if (!m_folder.empty()) {
        // The image file stays locked for a moment after the process has gone.
        WaitUntil([&] { return RemoveTree(m_folder.substr(0, m_folder.size() - 1)); }, 5000, 100);
    }
}

// Does nothing if no process was started, so the destructor can call it after a failed Start. A
// program that has already ended is not terminated, and its exit code stays as it was.
void CTovrelProcess::Terminate() {
    if (!m_process) return;
    if (WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT)
        TerminateProcess(m_process.Get(), 1);
    // A Kestping.exe that the program started goes with it, so that its folder can go too.
    if (m_job) TerminateJobObject(m_job.Get(), 1);
    // Gone before the next test starts a copy: one still ending would take that start over
    // (one copy per session) or write its state into the next test's data folder. A loaded
    // machine takes its time to end a program with many threads.
    WaitForSingleObject(m_process.Get(), 60000);
    if (m_job) {
        WaitUntil(
            [&] {
                JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
                if (!QueryInformationJobObject(m_job.Get(), JobObjectBasicAccountingInformation,
                                               &info, sizeof info, nullptr))
                    return true;  // cannot tell: the program itself has been waited for
                // The wait above covers just the program itself. The job's count also includes the
                // processes it started, such as Kestping.exe, which would keep their image files
                // locked.
                return info.ActiveProcesses == 0;
            },
            60000, 50);
    }
}

// Each object gets a folder of its own, named from the test's process id and a counter, for
// example tovrel-ui-1234-1. Call this once per object, since m_folder holds one path and the
// destructor removes that one. On failure m_error says which step went wrong, and the destructor
// still removes what was created.
bool CTovrelProcess::Start() {
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    m_folder = WithBackslash(temp) + L"tovrel-ui-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(++counter) + L"\\";
    // An earlier run with the same process id may have left this folder behind, and
    // CreateDirectory fails if it exists. The final backslash is cut off for RemoveTree.
    RemoveTree(m_folder.substr(0, m_folder.size() - 1));
    if (!CreateDirectoryW(m_folder.c_str(), nullptr)) {
        m_error = "cannot create the program folder";
        return false;
    }
    const std::wstring exe = m_folder + L"Tovrel.exe";
    if (!CopyFileW(TovrelExePath().c_str(), exe.c_str(), FALSE)) {
        m_error = "cannot copy " + Cp932(TovrelExePath());
        return false;
    }
    // An empty option selects the stub. With withKestping off neither is copied, so the program
    // finds no Kestping.exe in its folder.
    const std::wstring kestping =
        m_options.kestping.empty() ? KestpingStubPath() : m_options.kestping;
    if (m_options.withKestping &&
        !CopyFileW(kestping.c_str(), (m_folder + L"Kestping.exe").c_str(), FALSE)) {
        m_error = "cannot copy " + Cp932(kestping);
        return false;
    }
    // The program hands its environment on to Kestping.exe.
    SetEnvironmentVariableW(L"KESTPING_RECORD", m_options.kestpingRecord.empty()
                                                    ? nullptr
                                                    : m_options.kestpingRecord.c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // A windowed program has no standard output; keep the SMTP replies it prints out of ours.
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION info = {};
    // The quotes keep a temporary path with spaces in one piece. The text is held in a string of
    // its own because CreateProcessW may write into the command line buffer.
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!m_options.arguments.empty()) commandLine += L" " + m_options.arguments;
    // Started suspended so that the program joins the job before it runs any code. Whatever it
    // starts later then belongs to the job too, and Terminate can end it.
    BOOL started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                  CREATE_SUSPENDED, nullptr, m_folder.c_str(), &startup, &info);
    SetEnvironmentVariableW(L"KESTPING_RECORD", nullptr);
    if (!started) {
        m_error = "CreateProcess failed: " + std::to_string(GetLastError());
        return false;
    }
    m_process.Attach(info.hProcess);
    m_thread.Attach(info.hThread);
    m_processId = info.dwProcessId;
    // A test process killed by its time limit closes the job, and the job ends the program.
    m_job = KillOnCloseJob(m_process.Get());
    ResumeThread(m_thread.Get());
    return true;
}

// The caller must keep the returned handle for as long as the process should live: closing the
// last handle to the job ends everything in it. An empty handle means that no job could be
// created.
CHandle KillOnCloseJob(HANDLE process) {
    CHandle job(CreateJobObjectW(nullptr, nullptr));
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits,
                                sizeof limits);
        AssignProcessToJobObject(job.Get(), process);
    }
    return job;
}

namespace {
// What CollectWindow looks for and what it has found. A pid of 0, a null class name and a null
// title each mean that any will do.
struct Search {
    DWORD pid;
    const wchar_t* className;
    const wchar_t* title;
    bool visibleOnly;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (search.pid && pid != search.pid) return TRUE;
    if (search.visibleOnly && !IsWindowVisible(window)) return TRUE;
    if (search.className && ClassName(window) != search.className) return TRUE;
    if (search.title) {
        wchar_t text[512] = {};
        // Title of a top-level window: read from the window manager's copy, no message needed.
        InternalGetWindowText(window, text, 512);
        if (std::wstring(text) != search.title) return TRUE;
    }
    search.found.push_back(window);
    // TRUE on every path keeps the enumeration going, so all matches are collected and not just
    // the first.
    return TRUE;
}
}  // namespace

std::vector<HWND> TopWindowsOf(DWORD pid, const wchar_t* className, const wchar_t* title,
                               bool visibleOnly) {
    Search search{pid, className, title, visibleOnly, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

namespace {
BOOL CALLBACK CountTrayIcon(HWND window, LPARAM param) {
    if (ClassName(window) == L"__winex11_tray_icon" && IsWindowVisible(window))
        ++*reinterpret_cast<int*>(param);
    return TRUE;
}
}  // namespace

std::optional<int> TrayIconCount() {
    // Hidden trays are included so that two cases stay apart: nullopt means that there is no
    // standalone tray to look at, while 0 means that there is one and it shows no icon.
    const std::vector<HWND> trays = TopWindowsOf(0, L"__winex11_standalone_tray", nullptr, false);
    if (trays.empty()) return std::nullopt;
    int count = 0;
    for (HWND tray : trays) EnumChildWindows(tray, CountTrayIcon, reinterpret_cast<LPARAM>(&count));
    return count;
}

namespace {
// A notification-area icon's tip is a tool of a tooltip window in the shell's process: in a
// Wine desktop, one tooltip owned by the tray window holds every icon's (and keeps a removed
// icon's until the shell ends); the standalone tray owns a tooltip for each icon. The tool is
// read through memory of that process, laid out for its bitness.
const wchar_t kTrayClass[] = L"Shell_TrayWnd";
const wchar_t kStandaloneTrayClass[] = L"__winex11_standalone_tray";
const wchar_t kTooltipClass[] = L"tooltips_class32";

// TTTOOLINFOW as a 64-bit process lays it out, 72 bytes in all. Handles and pointers are fixed at
// 64 bits so that the layout is the same when the test itself is built for 32 bits. Fields must
// not be reordered or resized.
struct ToolInfo64 {
    UINT cbSize;
    UINT uFlags;
    UINT64 hwnd;
    UINT64 uId;
    RECT rect;
    UINT64 hinst;
    UINT64 lpszText;
    UINT64 lParam;
    UINT64 lpReserved;
};

bool IsNative64(HANDLE process) {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    BOOL wow = FALSE;
    IsWow64Process(process, &wow);
    // A process outside WOW64 is a 64-bit one only if the system is: on 32-bit Windows the first
    // test holds as well, and the processor architecture decides.
    return !wow && info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

std::vector<std::wstring> ToolTexts(HWND tooltip) {
    std::vector<std::wstring> texts;
    DWORD pid = 0;
    GetWindowThreadProcessId(tooltip, &pid);
    // The tooltip belongs to another process, and the system does not carry the structure across
    // for TTM_ENUMTOOLSW. The request is therefore built in that process's memory and the answer
    // read back from there. If the process cannot be opened, the list is empty.
    CHandle process(OpenProcess(
        PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
        FALSE, pid));
    if (!process) return texts;
    const bool wide = IsNative64(process.Get());
    const SIZE_T head = wide ? sizeof(ToolInfo64) : sizeof(TTTOOLINFOW);
    const SIZE_T textBytes = 1024 * sizeof(wchar_t);
    DWORD_PTR count = 0;
    if (!SendBounded(tooltip, TTM_GETTOOLCOUNT, 0, 0, &count)) return texts;
    for (DWORD_PTR i = 0; i < count; ++i) {
        // One block per tool: the structure comes first, and room for 1024 characters, 2048 bytes,
        // follows it. lpszText points to that second part in the other process's address space.
        CRemoteBuffer remote(process.Get(), head + textBytes);
        if (!remote.Get()) break;
        BYTE* text = remote.Get() + head;
        if (wide) {
            ToolInfo64 info{};
            info.cbSize = sizeof info;
            info.lpszText = reinterpret_cast<UINT_PTR>(text);
            WriteProcessMemory(process.Get(), remote.Get(), &info, sizeof info, nullptr);
        } else {
            TTTOOLINFOW info{};
            info.cbSize = sizeof info;
            info.lpszText = reinterpret_cast<wchar_t*>(text);
            WriteProcessMemory(process.Get(), remote.Get(), &info, sizeof info, nullptr);
        }
        // Puts an empty string in place first, so that a tool for which the tooltip copies no text
        // reads as empty.
        const wchar_t none = 0;
        WriteProcessMemory(process.Get(), text, &none, sizeof none, nullptr);
        DWORD_PTR found = 0;
        if (!SendBounded(tooltip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(remote.Get()),
                         &found) ||
            !found)
            continue;
        // One element more than is read, left at zero, so the text ends even if all 1024
        // characters were filled.
        std::vector<wchar_t> read(textBytes / sizeof(wchar_t) + 1, L'\0');
        ReadProcessMemory(process.Get(), text, read.data(), textBytes, nullptr);
        texts.emplace_back(read.data());
    }
    return texts;
}

BOOL CALLBACK CollectTrayTips(HWND window, LPARAM param) {
    if (ClassName(window) != kTooltipClass) return TRUE;
    // A balloon on an icon is no icon's tip.
    if (GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON) return TRUE;
    // Many programs have tooltips; those owned by a tray window belong to the notification area.
    // Visibility is not tested, because a tip is hidden until the pointer rests on its icon.
    HWND owner = GetWindow(window, GW_OWNER);
    if (!owner) return TRUE;
    const std::wstring ownerClass = ClassName(owner);
    if (ownerClass != kTrayClass && ownerClass != kStandaloneTrayClass) return TRUE;
    auto& tips = *reinterpret_cast<std::vector<std::wstring>*>(param);
    for (auto& text : ToolTexts(window)) tips.push_back(std::move(text));
    return TRUE;
}

BOOL CALLBACK CollectBalloons(HWND window, LPARAM param) {
    // Unlike for tips, the window must be visible, so the result is what is on screen now. The
    // owner is not tested: a balloon of any program counts.
    if (ClassName(window) != kTooltipClass || !IsWindowVisible(window)) return TRUE;
    if (!(GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON)) return TRUE;
    auto& balloons = *reinterpret_cast<std::vector<std::wstring>*>(param);
    for (auto& text : ToolTexts(window)) balloons.push_back(std::move(text));
    return TRUE;
}

}  // namespace

std::vector<std::wstring> TrayBalloons() {
    std::vector<std::wstring> balloons;
    EnumWindows(CollectBalloons, reinterpret_cast<LPARAM>(&balloons));
    return balloons;
}

// Covers the icons of every program, not just the one under test, so look for the expected text in
// the list and do not rely on its length.
std::vector<std::wstring> TrayTips() {
    std::vector<std::wstring> tips;
    EnumWindows(CollectTrayTips, reinterpret_cast<LPARAM>(&tips));
    return tips;
}

namespace {
BOOL CALLBACK FindVisibleTrayIcon(HWND window, LPARAM param) {
    if (ClassName(window) != L"__winex11_tray_icon" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
}

// An XWD file's header: big-endian 32-bit fields as xwd writes them (some servers write their
// own order: the version, 7, tells).
struct CXwdHeader {
    // The first 100 bytes of the file. The accessors below mean something only after Read has
    // returned true.
    uint32_t field[25];
    bool Read(const std::string& bytes) {
        if (bytes.size() < sizeof field) return false;
        // Tries both byte orders and keeps the one in which the version reads as 7. The bytes 00
        // 00 00 07 give 7 as big-endian, but 0x07000000 as little-endian.
        for (bool big : {true, false}) {
            for (size_t i = 0; i < 25; ++i) {
                const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
                field[i] =
                    big ? (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3])
                        : (uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 |
                           b[0]);
            }
            if (field[1] == 7) return true;
        }
        return false;
    }
    uint32_t HeaderSize() const { return field[0]; }
    uint32_t Width() const { return field[4]; }
    uint32_t Height() const { return field[5]; }
    bool LsbFirst() const { return field[7] == 0; }
    uint32_t BitsPerPixel() const { return field[11]; }
    uint32_t BytesPerLine() const { return field[12]; }
    uint32_t Colours() const { return field[19]; }
};
}  // namespace

// Cuts `area` out of the screen image file, as 0xRRGGBB values row by row with no padding, so
// pixel (x, y) is at y * width + x. The right and bottom edges are exclusive. Returns nullopt if
// the variable is unset, the file cannot be read or is not a 32-bit image, or the area is not
// wholly on the screen.
std::optional<CScreenArea> ReadScreen(const RECT& area) {
    wchar_t unixPath[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"TOVREL_SCREEN_FILE", unixPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    std::wstring path = L"Z:" + std::wstring(unixPath);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    const std::optional<std::string> bytes = ReadFileBytes(path);
    CXwdHeader header{};
    if (!bytes || !header.Read(*bytes) || header.BitsPerPixel() != 32) return std::nullopt;
    // The pixels follow the header and a colour table of 12 bytes an entry: a header of 160 bytes
    // and 256 colours put them at 160 + 3072 = 3232. The sum is done in 64 bits so that large
    // header fields cannot wrap it round.
    const uint64_t pixelsAt = uint64_t{header.HeaderSize()} + uint64_t{header.Colours()} * 12;
    // The signs are checked first, which makes the casts to unsigned below them valid. The last
    // test makes sure that the file holds every row the header promises, since the loop does not
    // check again.
    if (area.left < 0 || area.top < 0 || area.right <= area.left || area.bottom <= area.top ||
        static_cast<uint32_t>(area.right) > header.Width() ||
        static_cast<uint32_t>(area.bottom) > header.Height() ||
        pixelsAt + uint64_t{header.BytesPerLine()} * header.Height() > bytes->size())
        return std::nullopt;
    CScreenArea shot;
    shot.width = area.right - area.left;
    shot.height = area.bottom - area.top;
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x) {
            const auto* b = reinterpret_cast<const unsigned char*>(bytes->data()) + pixelsAt +
                            uint64_t{header.BytesPerLine()} * y + 4 * x;
            // Both orders end as 0xRRGGBB: with the low byte first, 10 20 30 00 becomes 0x302010,
            // and with the high byte first 00 30 20 10 gives the same. The unused fourth byte is
            // dropped.
            const uint32_t value = header.LsbFirst()
                                       ? (uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0])
                                       : (uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]);
            shot.pixels.push_back(value);
        }
    }
    return shot;
}

namespace {
using CMemoryDc = CUniqueHandle<NullHandleTraits<HDC, &::DeleteDC>>;

// `icon` drawn on a ground of one colour, at `size`.
std::vector<uint32_t> DrawnIcon(HICON icon, int size, COLORREF ground) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    // A negative height makes the bitmap top-down, so its first row is the top one, as in
    // CScreenArea.
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    CMemoryDc dc(CreateCompatibleDC(nullptr));
    CGdiObject bitmap(CreateDIBSection(dc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dc || !bitmap || !bits) return {};
    const HGDIOBJ old = SelectObject(dc.Get(), bitmap.Get());
    CGdiObject brush(CreateSolidBrush(ground));
    RECT all{0, 0, size, size};
    FillRect(dc.Get(), &all, static_cast<HBRUSH>(brush.Get()));
    DrawIconEx(dc.Get(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    // GDI may hold drawing back in a batch; it must be finished before the bits are read directly.
    GdiFlush();
    std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
                                 static_cast<const uint32_t*>(bits) + size * size);
    // The top byte is not part of the colour and may differ between two drawings, which would
    // upset the comparisons in IconShareShown.
    for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
    // A bitmap cannot be deleted while it is selected into a device context, and `bitmap` is
    // destroyed before `dc`.
    SelectObject(dc.Get(), old);
    return pixels;
}

// Allows each colour channel to differ by up to 24: 0x80 and 0x98 still match, 0x80 and 0x99 do
// not. One channel too far off is enough to fail.
bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        const int x = static_cast<int>((a >> shift) & 0xFF),
                  y = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(x - y) > 24) return false;
    }
    return true;
}
}  // namespace

// Lays the icon at every place where it fits in the picture and returns the best share of matching
// pixels, from 0 to 1. A 16-pixel icon in a 24 by 20 picture has 9 * 5 = 45 places. The result is
// 0 if the icon cannot be drawn, has no opaque pixel or is larger than the picture.
double IconShareShown(const CScreenArea& picture, HICON icon) {
    const int size = GetSystemMetrics(SM_CXSMICON);
    // A pixel is the icon's own where it is the same on black and on white.
    const std::vector<uint32_t> onBlack = DrawnIcon(icon, size, RGB(0, 0, 0));
    const std::vector<uint32_t> onWhite = DrawnIcon(icon, size, RGB(255, 255, 255));
    if (onBlack.empty() || onWhite.empty() || picture.width < size || picture.height < size)
        return 0;
    std::vector<size_t> opaque;
    // Transparent and half-transparent pixels take on some of the ground and so differ between the
    // two drawings. They are left out, because what lies behind the icon on the screen is not
    // known.
    for (size_t i = 0; i < onBlack.size(); ++i)
        if (onBlack[i] == onWhite[i]) opaque.push_back(i);
    if (opaque.empty()) return 0;
    size_t best = 0;
    for (int top = 0; top + size <= picture.height; ++top) {
        for (int left = 0; left + size <= picture.width; ++left) {
            size_t held = 0;
            for (size_t i : opaque) {
                // Turns the index back into a position: with size 16, i = 35 is column 3 of row 2.
                const int x = left + static_cast<int>(i) % size,
                          y = top + static_cast<int>(i) / size;
                if (Near(picture.pixels[static_cast<size_t>(y * picture.width + x)], onBlack[i]))
                    ++held;
            }
            best = std::max(best, held);
        }
    }
    return static_cast<double>(best) / static_cast<double>(opaque.size());
}

std::optional<CScreenArea> TrayIconImage() {
    for (HWND tray : TopWindowsOf(0, L"__winex11_standalone_tray", nullptr)) {
        HWND icon = nullptr;
        EnumChildWindows(tray, FindVisibleTrayIcon, reinterpret_cast<LPARAM>(&icon));
        RECT frame{};
        // Uses the first tray that has a visible icon, whichever program the icon belongs to. The
        // window's screen coordinates serve directly as coordinates in the screen image.
        if (icon && GetWindowRect(icon, &frame)) return ReadScreen(frame);
    }
    return std::nullopt;
}

std::vector<HWND> CTovrelProcess::TopWindows(const wchar_t* className, const wchar_t* title) const {
    // TopWindowsOf takes a process id of 0 to mean any process, so without this test an object
    // that was not started would return other programs' windows.
    if (!m_processId) return {};
    return TopWindowsOf(m_processId, className, title);
}

HWND CTovrelProcess::WaitTopWindow(const wchar_t* className, const wchar_t* title,
                                   DWORD timeoutMs) const {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            auto windows = TopWindows(className, title);
            found = windows.empty() ? nullptr : windows.front();
            // Also stops when the program has exited, so a crash at start-up fails a test at once
            // and not after the full timeout. The windows are looked at first in each round.
            return found != nullptr || HasExited();
        },
        timeoutMs);
    return found;
}

HWND CTovrelProcess::WaitMainWindow(DWORD timeoutMs) {
    // The dialog turns visible only once its start-up has returned.
    m_main = WaitTopWindow(L"#32770", kMainTitle, timeoutMs);
    if (!m_main) return nullptr;
    // The modal loop shows the dialog again the first time its queue runs empty, which undoes
    // a hide that came earlier: let it settle, as a person needs a moment before clicking.
    Sleep(300);
    // A message that does nothing: its answer shows that the dialog's thread has got back to
    // handling messages.
    SendBounded(m_main, WM_NULL, 0, 0);
    return m_main;
}

// For a dialog that may stay hidden: it is found as soon as it exists, visible or not. The timeout
// applies once to finding the window and again to its answer, so the call can take twice as long.
// m_main is set only on success.
HWND CTovrelProcess::WaitMainWindowCreated(DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            const auto windows = TopWindowsOf(m_processId, L"#32770", kMainTitle, false);
            found = windows.empty() ? nullptr : windows.front();
            return found != nullptr || HasExited();
        },
        timeoutMs);
    // The start-up runs inside the dialog's creation: answered, it is over.
    if (!found || !SendBounded(found, WM_NULL, 0, 0, nullptr, timeoutMs)) return nullptr;
    m_main = found;
    return m_main;
}

// Returns null until WaitMainWindow or WaitMainWindowCreated has stored the dialog.
HWND CTovrelProcess::Control(int id) const { return m_main ? GetDlgItem(m_main, id) : nullptr; }

bool CTovrelProcess::WaitExit(DWORD timeoutMs) {
    return m_process && WaitForSingleObject(m_process.Get(), timeoutMs) == WAIT_OBJECT_0;
}

bool CTovrelProcess::HasExited() const {
    // True also when no process was started, which lets the waits end at once. WaitExit returns
    // false in that case.
    return !m_process || WaitForSingleObject(m_process.Get(), 0) == WAIT_OBJECT_0;
}

std::optional<DWORD> CTovrelProcess::ExitCode() const {
    DWORD code = 0;
    // Tested first because GetExitCodeProcess also succeeds for a running process and then gives
    // STILL_ACTIVE, which looks like a real code.
    if (!HasExited() || !m_process || !GetExitCodeProcess(m_process.Get(), &code))
        return std::nullopt;
    return code;
}

std::vector<HWND> CTovrelProcess::MessageBoxes() const {
    return TopWindows(L"#32770", kMessageTitle);
}

HWND CTovrelProcess::WaitMessageBox(DWORD timeoutMs) const {
    return WaitTopWindow(L"#32770", kMessageTitle, timeoutMs);
}

std::optional<CTovrelProcess::ShownBox> CTovrelProcess::AnswerMessageBox(DWORD timeoutMs) {
    HWND box = WaitMessageBox(timeoutMs);
    if (!box) return std::nullopt;
    // Read before the answer is posted, since the box and its controls are gone afterwards.
    ShownBox shown{MessageBoxText(box), MessageBoxHasIcon(box)};
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    // Without this wait the next WaitMessageBox could find the same box again while it is closing.
    WaitGone(box, 10000);
    return shown;
}

HWND CTovrelProcess::PopupMenu() const {
    auto menus = TopWindows(L"#32768", nullptr);
    return menus.empty() ? nullptr : menus.front();
}

bool CTovrelProcess::PostTrayEvent(UINT mouseMessage) const {
    // Imitates the shell's notification, with the mouse message in lParam. It is posted because a
    // handler that opens a menu does not return until the menu closes.
    return m_main && PostMessageW(m_main, kTrayMessage, 0, static_cast<LPARAM>(mouseMessage));
}

bool CTovrelProcess::ChooseTrayMenuItem(int position, DWORD timeoutMs) const {
    if (!PostTrayEvent(WM_LBUTTONDOWN)) return false;
    HWND menu = WaitTopWindow(L"#32768", nullptr, timeoutMs);
    if (!menu) return false;
    // A menu opened this way starts with nothing selected, so the first Down reaches position 0,
    // and position 2 takes three. The menu window gets the keys directly and needs no keyboard
    // focus.
    for (int i = 0; i <= position; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    // True means that the menu has closed; the chosen command may still be running.
    return WaitUntil([&] { return PopupMenu() == nullptr; }, timeoutMs);
}

}  // namespace uidriver
