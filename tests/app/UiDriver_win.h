#pragma once
// Drives the real Tovrel.exe from another process, the way Windows UI test tools do: find its
// windows, send them messages, read back texts. Every wait is bounded; every process started
// here is ended through its own handle.
#include "app/resource.h"
#include "platform/Handles_win.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace uidriver {

// Polls `done` every `stepMs` until it gives true or `timeoutMs` has passed.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs = 50);

// Where the build put things: TOVREL_BINARY_DIR (a host path) as a Windows path.
std::wstring BinaryDir();
std::wstring TovrelExePath();
std::wstring KestpingStubPath();
std::wstring KestpingExePath();  // the real one, beside Tovrel.exe in bin/
// TOVREL_PEER_DIR, where the local peers keep what they received, as a Windows path.
std::wstring PeerDir();

// Code page 932 bytes of a UTF-16 text, and back; explicit, whatever Wine's ANSI code page.
std::string Cp932(const std::wstring& text);
std::wstring FromCp932(const std::string& bytes);
// UTF-8 for readable test failures (GoogleTest prints valid UTF-8 "As Text").
std::string Utf8(const std::wstring& text);

// ---- files
std::optional<std::string> ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);
// A file another program may hold alone for a moment (the day's log while a pass writes its
// lines): read again until a read succeeds or the file is gone, within `timeoutMs`; "" then.
std::string ReadFileWhenFree(const std::wstring& path, DWORD timeoutMs = 10000);
bool RemoveTree(const std::wstring& path);  // missing counts as removed

// Numbered targets, "HTTP　|　80ポート　|　host000042.test" (code page 932): ascending, they are
// in the list box's order, as the program writes them. The file holds `count` of them,
// numbers 0, step, 2 × step, ..., less the one numbered `skipped`, each ending in CR LF.
std::string NumberedTargetLine(int number);
std::string NumberedTargetFile(int count, int step, int skipped = -1);
// The list's file as the program writes it: code page 932, every line ending in CR LF; and
// that file written as URL.TXT of the data folder.
std::string TargetFileOf(const std::vector<std::wstring>& lines);
bool WriteTargetList(const std::vector<std::wstring>& lines);

// "C:\ProgramData\Tovrel\" as the shell names the all-users application data folder.
std::wstring DataFolder();
std::wstring TargetFilePath();  // <data folder>URL.TXT
std::wstring LogFolder();       // <data folder>Log
// The day's log file for the local date now, and its lines (code page 932, without their CR
// LF), read once the program does not hold the file.
std::wstring TodayLogPath();
std::vector<std::string> TodayLogLines();

// ---- the settings profile, HKCU\Software\Quenfold\Tovrel\<section>
namespace profile {
struct RawValue {
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};
void Clear();  // removes HKCU\Software\Quenfold\Tovrel and everything below it
bool SetString(const wchar_t* section, const wchar_t* name, const std::wstring& value);
bool SetDword(const wchar_t* section, const wchar_t* name, DWORD value);
std::optional<RawValue> Get(const wchar_t* section, const wchar_t* name);
std::optional<std::wstring> GetString(const wchar_t* section, const wchar_t* name);  // REG_SZ only
std::optional<DWORD> GetDword(const wchar_t* section, const wchar_t* name);  // REG_DWORD only
}  // namespace profile

// The local SMTP peer (127.0.0.1:18025): its test account, and the mail it saved, each as
// <n>.eml with <n>.json beside it in <peer dir>\smtp_mail.
namespace smtppeer {
constexpr int kPort = 18025;
extern const wchar_t kUser[];
extern const wchar_t kPassword[];
// Enables account `n` (1 to 3) with the peer's login; the password as a plain string value,
// which the program takes as the password itself.
bool ConfigureAccount(int n, const std::wstring& to, const std::wstring& from);
std::vector<int> SavedMail();  // numbers, ascending
std::string MailData(int number);
std::string MailEnvelope(int number);
}  // namespace smtppeer

// While it lives, the shell's all-users application data folder points at a drive that does
// not exist, so that the program cannot resolve it; the shell-folder values come back after.
class CMissingCommonAppData {
public:
    CMissingCommonAppData();
    ~CMissingCommonAppData();
    CMissingCommonAppData(const CMissingCommonAppData&) = delete;
    CMissingCommonAppData& operator=(const CMissingCommonAppData&) = delete;
    bool Active() const { return m_active; }

private:
    std::optional<profile::RawValue> m_user;   // ...\Explorer\User Shell Folders
    std::optional<profile::RawValue> m_shell;  // ...\Explorer\Shell Folders
    bool m_active = false;
};

// Clean profile and data folder: what every test starts from. Also puts back the shell
// folder that CMissingCommonAppData bent, should a test have died while it was bent.
void ResetState();

// ---- windows of another process
std::wstring ClassName(HWND window);
std::wstring WindowText(HWND window);  // WM_GETTEXT, bounded
bool SetWindowTextTo(HWND window, const std::wstring& text);
// BM_CLICK sent and answered within the bound: for clicks that open nothing modal.
bool Click(HWND button, DWORD timeoutMs = 10000);
// BM_CLICK posted: for clicks that open a modal box (the sender must not block).
bool PostClick(HWND button);
// A message sent with a bound; false when the window did not answer in time.
bool SendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                 DWORD_PTR* result = nullptr, DWORD timeoutMs = 10000);
// CB_SETCURSEL, then CBN_SELCHANGE to the parent as a user's choice would send it.
bool ChooseComboItem(HWND combo, int index);
int ComboSelection(HWND combo);
std::vector<std::wstring> ComboItems(HWND combo);
std::vector<std::wstring> ListItems(HWND list);
// For long lists: the count (-2 when the window does not answer) and one item.
int ListCount(HWND list);
std::wstring ListItem(HWND list, int index);
int ListSelection(HWND list);
bool IsChecked(HWND button);

// Memory in another process, for the controls whose messages carry pointers.
class CRemoteBuffer {
public:
    CRemoteBuffer(HANDLE process, SIZE_T size)
        : m_process(process),
          m_base(static_cast<BYTE*>(
              VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE))) {}
    ~CRemoteBuffer() {
        if (m_base) VirtualFreeEx(m_process, m_base, 0, MEM_RELEASE);
    }
    CRemoteBuffer(const CRemoteBuffer&) = delete;
    CRemoteBuffer& operator=(const CRemoteBuffer&) = delete;
    BYTE* Get() const { return m_base; }

private:
    HANDLE m_process;
    BYTE* m_base;
};

// Top-level windows of process `pid` (0: of any process) with this class and title (null =
// any); only the visible ones unless told.
std::vector<HWND> TopWindowsOf(DWORD pid, const wchar_t* className, const wchar_t* title,
                               bool visibleOnly = true);

// Icons in the notification area as Wine shows it on a display of its own (one window each
// in its standalone tray); nullopt when there is no such tray to read.
std::optional<int> TrayIconCount();
// The tips of the icons in the notification area, in either of Wine's trays.
std::vector<std::wstring> TrayTips();
// The texts of the balloons shown now on icons of the notification area.
std::vector<std::wstring> TrayBalloons();
// The screen of the standalone tray's first visible icon, as the display shows it.
struct CScreenArea;
std::optional<CScreenArea> TrayIconImage();

// A part of the screen as the display server holds it (what a person sees, whichever process
// drew it): 0xRRGGBB a pixel, rows from the top. Read from the test display's screen file
// (TOVREL_SCREEN_FILE); nullopt without one or outside the screen.
struct CScreenArea {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
std::optional<CScreenArea> ReadScreen(const RECT& area);
// How much of `icon`, drawn at the small icon size, the picture shows at the best place in it:
// the share of the icon's opaque pixels that the picture holds (0 to 1).
double IconShareShown(const CScreenArea& picture, HICON icon);

// The text of a message box (its static control 0xFFFF).
std::wstring MessageBoxText(HWND box);
// Whether the box shows an icon (an SS_ICON static holding one).
bool MessageBoxHasIcon(HWND box);
bool WaitGone(HWND window, DWORD timeoutMs);

// A job that ends `process`, and what it starts, once the job's handle is closed: a test
// killed by its time limit leaves nothing running.
CHandle KillOnCloseJob(HANDLE process);

// One Tovrel.exe in a program folder of its own (with nothing else beside it but, when asked,
// a Kestping.exe). Ends the process in every path.
class CTovrelProcess {
public:
    struct Options {
        bool withKestping = true;     // copy a Kestping.exe beside the program
        std::wstring kestping;        // the Kestping.exe to copy; empty for the stub
        std::wstring kestpingRecord;  // KESTPING_RECORD for the stub, empty for none
        std::wstring arguments;       // after the program's path on its command line
    };

    CTovrelProcess();
    explicit CTovrelProcess(Options options);
    ~CTovrelProcess();
    CTovrelProcess(const CTovrelProcess&) = delete;
    CTovrelProcess& operator=(const CTovrelProcess&) = delete;

    // Copies the program into a fresh folder and starts it; false with Error() set.
    bool Start();
    // The main dialog, once it is shown (its start-up has run); null after the bound.
    HWND WaitMainWindow(DWORD timeoutMs = 30000);
    // The main dialog, shown or hidden, once its start-up has run (it answers messages).
    HWND WaitMainWindowCreated(DWORD timeoutMs = 30000);
    HWND MainWindow() const { return m_main; }
    HWND Control(int id) const;

    // Ends on its own within the bound (true), or is still running (false).
    bool WaitExit(DWORD timeoutMs);
    bool HasExited() const;
    std::optional<DWORD> ExitCode() const;  // once it has ended
    void Terminate();

    DWORD Id() const { return m_processId; }
    const std::wstring& Folder() const { return m_folder; }
    const std::string& Error() const { return m_error; }

    // Visible top-level windows of this process with this class and title (null = any).
    std::vector<HWND> TopWindows(const wchar_t* className, const wchar_t* title) const;
    HWND WaitTopWindow(const wchar_t* className, const wchar_t* title, DWORD timeoutMs) const;
    // Message boxes: class #32770 titled with the program's name.
    std::vector<HWND> MessageBoxes() const;
    HWND WaitMessageBox(DWORD timeoutMs) const;
    // Waits for a box, reads it, closes it with IDOK and waits until it is gone.
    // nullopt when no box came within the bound.
    struct ShownBox {
        std::wstring text;
        bool icon = false;
    };
    std::optional<ShownBox> AnswerMessageBox(DWORD timeoutMs);
    // A visible popup menu window (class #32768) of this process, or null.
    HWND PopupMenu() const;
    // The tray icon's callback as the shell sends it: kTrayMessage with the mouse message.
    // Posted, since a menu that opens keeps the program's thread in its own loop.
    bool PostTrayEvent(UINT mouseMessage) const;
    // Left press on the tray icon, then the menu item at `position` chosen with the keyboard
    // as a user would; true once the menu has closed.
    bool ChooseTrayMenuItem(int position, DWORD timeoutMs = 10000) const;

private:
    Options m_options;
    std::wstring m_folder;
    CHandle m_job;  // kills the program (and its Kestping) should this test process die first
    CHandle m_process;
    CHandle m_thread;
    DWORD m_processId = 0;
    HWND m_main = nullptr;
    std::string m_error;
};

constexpr UINT kTrayMessage = WM_TRAYICON;  // 0x658
extern const wchar_t kMainTitle[];          // "Tovrel Ver1.13"
extern const wchar_t kMessageTitle[];       // "Tovrel"
extern const wchar_t kMailTitle[];          // "メールアドレスの設定"

}  // namespace uidriver
