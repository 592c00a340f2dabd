// Kestping.exe is started for every PING target in every pass, and most runs are one echo
// that is answered. Under Wine, loading user32 and what pulls it in (shell32, shlwapi, ole32,
// crypt32) and the security package costs more than the echo, and only the failure path
// needs them: the mail (SChannel, certificates, the stored passwords, a sign-in's refresh over
// the same TLS: platform/LateImportsMail_win.cpp, shared with Tovrel.exe), the box and the
// data folder of a log line. So Kestping binds those functions late.
//
// The compiler calls an imported function through its import slot, __imp__Name@N, which the
// loader fills from the import library's entry. An object of the program that defines the
// slot first keeps that entry out: the slots below start at a stub that loads the system
// library on the first call, stores the real address in the slot, and calls through; later
// calls go straight to the function. The code that calls them (mail/, settings/) stays as it
// is.
//
// A function missing here is bound by the loader again, its library loaded at every start;
// the test kestping_imports_test lists the libraries Kestping.exe may load at start.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "platform/LateImport_win.h"

namespace {

constexpr wchar_t kShell32[] = L"shell32.dll";
constexpr wchar_t kShlwapi[] = L"shlwapi.dll";
constexpr wchar_t kUser32[] = L"user32.dll";

}  // namespace

// The box, and what the shared box code calls around it (a look at the queue before a box that
// waits; asking boxes that do not wait to close, which Kestping never shows).
TOVREL_LATE_IMPORT(kUser32, MessageBoxW, 16);
TOVREL_LATE_IMPORT(kUser32, PeekMessageW, 20);
TOVREL_LATE_IMPORT(kUser32, PostMessageW, 16);
TOVREL_LATE_IMPORT(kUser32, EnumThreadWindows, 12);
TOVREL_LATE_IMPORT(kUser32, MsgWaitForMultipleObjects, 20);
// The data folder of the result log.
TOVREL_LATE_IMPORT(kShell32, SHGetFolderPathW, 20);
TOVREL_LATE_IMPORT(kShlwapi, PathIsDirectoryW, 4);
