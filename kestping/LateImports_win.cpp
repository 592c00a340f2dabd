// Kestping.exe is started for every PING target in every pass, and most runs are one echo
// that is answered. Under Wine, loading user32 and what pulls it in (shell32, shlwapi, ole32,
// crypt32) and the security package costs more than the echo, and only the failure path
// needs them: the mail (SChannel, certificates, the stored passwords, a sign-in's refresh over
// the same TLS), the box and the data folder of a log line. So Kestping binds those functions late.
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
#include <bcrypt.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <wincrypt.h>
#define SECURITY_WIN32
#include <security.h>

#include <cstddef>
#include <type_traits>

namespace {

// Bytes a __stdcall function takes off the stack: the N of its decorated name.
template <typename F>
struct Stdcall;
template <typename R, typename... A>
struct Stdcall<R(WINAPI*)(A...)> {
    static constexpr size_t kArgumentBytes = (size_t{0} + ... + ((sizeof(A) + 3) / 4 * 4));
};

// What a stub returns when the system library cannot be loaded: the call's own failure.
template <typename R>
R Failure() {
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_same_v<R, LONG>)  // HRESULT, SECURITY_STATUS
        return static_cast<LONG>(E_FAIL);
    else
        return R();  // FALSE, 0, null
}

// From the system folder only, never from beside the program or the current folder. Each
// library stays loaded until the process ends, as the loader's would.
FARPROC ResolveSystemFunction(const wchar_t* library, const char* name) {
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + 1 + lstrlenW(library) >= MAX_PATH) return nullptr;
    lstrcatW(path, L"\\");
    lstrcatW(path, library);
    const HMODULE module = LoadLibraryW(path);
    return module ? GetProcAddress(module, name) : nullptr;
}

template <void** Slot, const wchar_t* Library, const char* Name, typename F>
struct CLateImport;
template <void** Slot, const wchar_t* Library, const char* Name, typename R, typename... A>
struct CLateImport<Slot, Library, Name, R(WINAPI*)(A...)> {
    using Function = R(WINAPI*)(A...);
    static R WINAPI First(A... arguments) {
        void* found = reinterpret_cast<void*>(ResolveSystemFunction(Library, Name));
        if (!found) return Failure<R>();
        // Two threads may get here at once; both store the same address.
        InterlockedExchangePointer(Slot, found);
        return reinterpret_cast<Function>(found)(arguments...);
    }
};

constexpr wchar_t kBcrypt[] = L"bcrypt.dll";
constexpr wchar_t kCrypt32[] = L"crypt32.dll";
constexpr wchar_t kOle32[] = L"ole32.dll";
constexpr wchar_t kSecur32[] = L"secur32.dll";
constexpr wchar_t kShell32[] = L"shell32.dll";
constexpr wchar_t kShlwapi[] = L"shlwapi.dll";
constexpr wchar_t kUser32[] = L"user32.dll";

}  // namespace

// One import slot, its decorated name checked against the function's declaration, and the
// function's own symbol, which a call without dllimport or a taken address refers to: a jump
// through the slot, as the import library's would be. With both defined here, nothing of the
// import library is linked.
#define KESTPING_LATE_IMPORT(library, name, bytes)                                               \
    extern "C" void* g_lateImport_##name __asm__("__imp__" #name "@" #bytes);                    \
    static_assert(Stdcall<decltype(&::name)>::kArgumentBytes == (bytes), #name "@" #bytes);      \
    namespace {                                                                                  \
    constexpr char kLateImportName_##name[] = #name;                                             \
    }                                                                                            \
    void* g_lateImport_##name =                                                                  \
        reinterpret_cast<void*>(&CLateImport<&g_lateImport_##name, library,                      \
                                             kLateImportName_##name, decltype(&::name)>::First); \
    __asm__(".section .text$lateimports,\"x\"\n.globl _" #name "@" #bytes "\n_" #name "@" #bytes \
            ":\n\tjmp *__imp__" #name "@" #bytes "\n.text")

// The box, and what the shared box code calls around it (a look at the queue before a box that
// waits; asking boxes that do not wait to close, which Kestping never shows).
KESTPING_LATE_IMPORT(kUser32, MessageBoxW, 16);
KESTPING_LATE_IMPORT(kUser32, PeekMessageW, 20);
KESTPING_LATE_IMPORT(kUser32, PostMessageW, 16);
KESTPING_LATE_IMPORT(kUser32, EnumThreadWindows, 12);
KESTPING_LATE_IMPORT(kUser32, MsgWaitForMultipleObjects, 20);
// The data folder of the result log.
KESTPING_LATE_IMPORT(kShell32, SHGetSpecialFolderLocation, 12);
KESTPING_LATE_IMPORT(kShell32, SHGetPathFromIDListW, 8);
KESTPING_LATE_IMPORT(kShlwapi, PathIsDirectoryW, 4);
KESTPING_LATE_IMPORT(kOle32, CoTaskMemFree, 4);
// The mail's Message-ID.
KESTPING_LATE_IMPORT(kBcrypt, BCryptGenRandom, 16);
// The stored mail passwords.
KESTPING_LATE_IMPORT(kCrypt32, CryptProtectData, 28);
KESTPING_LATE_IMPORT(kCrypt32, CryptUnprotectData, 28);
// The mail over TLS: the server's certificate...
KESTPING_LATE_IMPORT(kCrypt32, CertGetCertificateChain, 32);
KESTPING_LATE_IMPORT(kCrypt32, CertVerifyCertificateChainPolicy, 16);
KESTPING_LATE_IMPORT(kCrypt32, CertFreeCertificateChain, 4);
KESTPING_LATE_IMPORT(kCrypt32, CertFreeCertificateContext, 4);
// ...checked with a chain engine made for the check, so that a newly trusted authority counts.
KESTPING_LATE_IMPORT(kCrypt32, CertCreateCertificateChainEngine, 8);
KESTPING_LATE_IMPORT(kCrypt32, CertFreeCertificateChainEngine, 4);
// ...and SChannel, for the mail and a sign-in's token refresh alike.
KESTPING_LATE_IMPORT(kSecur32, AcquireCredentialsHandleW, 36);
KESTPING_LATE_IMPORT(kSecur32, FreeCredentialsHandle, 4);
KESTPING_LATE_IMPORT(kSecur32, InitializeSecurityContextW, 48);
KESTPING_LATE_IMPORT(kSecur32, DeleteSecurityContext, 4);
KESTPING_LATE_IMPORT(kSecur32, QueryContextAttributesW, 12);
KESTPING_LATE_IMPORT(kSecur32, EncryptMessage, 16);
KESTPING_LATE_IMPORT(kSecur32, DecryptMessage, 16);
KESTPING_LATE_IMPORT(kSecur32, ApplyControlToken, 8);
KESTPING_LATE_IMPORT(kSecur32, FreeContextBuffer, 4);
