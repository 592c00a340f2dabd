#pragma once
// Binding a system function on its first call instead of at the program's start, for programs
// whose start should not pay for a library that only some of their runs need (Kestping.exe's
// failure path, Tovrel.exe's mail and probe helpers). Each program lists its functions in one
// file of its own with TOVREL_LATE_IMPORT; the code that calls them stays as it is.
//
// The compiler calls an imported function through its import slot, __imp__Name@N, which the
// loader fills from the import library's entry. An object of the program that defines the
// slot first keeps that entry out: the slot starts at a stub that loads the system library on
// the first call, stores the real address in the slot, and calls through; later calls go
// straight to the function. A function of the library that is not listed is bound by the
// loader again, its library loaded at every start.
#include <windows.h>

#include <cstddef>
#include <type_traits>

namespace latebind {

// Bytes a __stdcall function takes off the stack: the N of its decorated name. A reference
// (REFCLSID) is passed as its address.
template <typename A>
constexpr size_t kStackBytes = (sizeof(std::conditional_t<std::is_reference_v<A>, void*, A>) + 3) /
                               4 * 4;
template <typename F>
struct Stdcall;
template <typename R, typename... A>
struct Stdcall<R(WINAPI*)(A...)> {
    static constexpr size_t kArgumentBytes = (size_t{0} + ... + kStackBytes<A>);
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
inline FARPROC ResolveSystemFunction(const wchar_t* library, const char* name) {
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

}  // namespace latebind

// One import slot, its decorated name checked against the function's declaration, and the
// function's own symbol, which a call without dllimport or a taken address refers to: a jump
// through the slot, as the import library's would be. With both defined here, nothing of the
// import library is linked.
#define TOVREL_LATE_IMPORT(library, name, bytes)                                                 \
    extern "C" void* g_lateImport_##name __asm__("__imp__" #name "@" #bytes);                    \
    static_assert(latebind::Stdcall<decltype(&::name)>::kArgumentBytes == (bytes),               \
                  #name "@" #bytes);                                                             \
    namespace {                                                                                  \
    constexpr char kLateImportName_##name[] = #name;                                             \
    }                                                                                            \
    void* g_lateImport_##name = reinterpret_cast<void*>(                                         \
        &latebind::CLateImport<&g_lateImport_##name, library, kLateImportName_##name,            \
                               decltype(&::name)>::First);                                       \
    __asm__(".section .text$lateimports,\"x\"\n.globl _" #name "@" #bytes "\n_" #name "@" #bytes \
            ":\n\tjmp *__imp__" #name "@" #bytes "\n.text")
