// Tovrel.exe binds on first use what its start does not need: beside what the mail needs
// (platform/LateImportsMail_win.cpp, shared with Kestping.exe), the hashes and random bits of a
// sign-in, WinINet, which only the probe helpers (copies of this program) call, OLE for the web
// view, and the common controls and the file dialog of the status window. Every library loaded
// at start runs its own start-up before the window can come (bench/start); the test
// app_imports_test lists those Tovrel.exe may load. See platform/LateImport_win.h for how.
#include <windows.h>
#include <bcrypt.h>
#include <commctrl.h>
#include <commdlg.h>
#include <ole2.h>
#include <wininet.h>

#include "platform/LateImport_win.h"

namespace {

constexpr wchar_t kBcrypt[] = L"bcrypt.dll";
constexpr wchar_t kComctl32[] = L"comctl32.dll";
constexpr wchar_t kComdlg32[] = L"comdlg32.dll";
constexpr wchar_t kOle32[] = L"ole32.dll";
constexpr wchar_t kOleaut32[] = L"oleaut32.dll";
constexpr wchar_t kWininet[] = L"wininet.dll";

}  // namespace

// A sign-in's verifier and state.
TOVREL_LATE_IMPORT(kBcrypt, BCryptOpenAlgorithmProvider, 16);
TOVREL_LATE_IMPORT(kBcrypt, BCryptCloseAlgorithmProvider, 8);
TOVREL_LATE_IMPORT(kBcrypt, BCryptCreateHash, 28);
TOVREL_LATE_IMPORT(kBcrypt, BCryptDestroyHash, 4);
TOVREL_LATE_IMPORT(kBcrypt, BCryptFinishHash, 16);
TOVREL_LATE_IMPORT(kBcrypt, BCryptHashData, 16);
// The probe helpers' exchange.
TOVREL_LATE_IMPORT(kWininet, InternetOpenW, 20);
TOVREL_LATE_IMPORT(kWininet, InternetConnectW, 32);
TOVREL_LATE_IMPORT(kWininet, HttpOpenRequestW, 32);
TOVREL_LATE_IMPORT(kWininet, HttpSendRequestW, 20);
TOVREL_LATE_IMPORT(kWininet, HttpQueryInfoW, 20);
TOVREL_LATE_IMPORT(kWininet, InternetQueryOptionW, 16);
TOVREL_LATE_IMPORT(kWininet, InternetSetOptionW, 16);
TOVREL_LATE_IMPORT(kWininet, InternetSetStatusCallbackW, 8);
TOVREL_LATE_IMPORT(kWininet, InternetCloseHandle, 4);
// The web view, made just after the window is first shown.
TOVREL_LATE_IMPORT(kOle32, OleInitialize, 4);
TOVREL_LATE_IMPORT(kOle32, OleUninitialize, 0);
TOVREL_LATE_IMPORT(kOle32, OleSetContainedObject, 8);
TOVREL_LATE_IMPORT(kOle32, CoCreateInstance, 20);
TOVREL_LATE_IMPORT(kOleaut32, SysAllocStringLen, 8);
TOVREL_LATE_IMPORT(kOleaut32, SysFreeString, 4);
TOVREL_LATE_IMPORT(kOleaut32, VariantInit, 4);
// The status window: its lists, and the file dialog of its CSV.
TOVREL_LATE_IMPORT(kComctl32, InitCommonControlsEx, 4);
TOVREL_LATE_IMPORT(kComdlg32, GetSaveFileNameW, 4);
