#pragma once
// How much stack a thread of this process reserved, read from its thread environment block:
// from the bottom of its stack's allocation to the stack's base. Nothing stops the thread for
// it, so a thread that holds a lock of the window system (a box's) is never held up.
#include "platform/Handles_win.h"

#include <windows.h>

#include <cstddef>

namespace threadstack {

// Where the x86 TEB keeps the bottom of the stack's allocation (the NT_TIB's StackBase is at 4).
constexpr size_t kDeallocationStackOffset = 0xE0C;

struct CBasicInformation {  // THREAD_BASIC_INFORMATION
    LONG exitStatus;
    PVOID tebBaseAddress;
    HANDLE uniqueProcess;
    HANDLE uniqueThread;
    ULONG_PTR affinityMask;
    LONG priority;
    LONG basePriority;
};
using QueryThread = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);

// Thread `id` of this process; 0 when it cannot be read.
inline size_t ReservationOf(DWORD id) {
    const auto query = reinterpret_cast<QueryThread>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    CHandle thread(::OpenThread(THREAD_QUERY_INFORMATION, FALSE, id));
    CBasicInformation basic = {};
    if (!query || !thread ||
        query(thread.Get(), 0 /* ThreadBasicInformation */, &basic, sizeof basic, nullptr) != 0 ||
        !basic.tebBaseAddress)
        return 0;
    const BYTE* teb = static_cast<const BYTE*>(basic.tebBaseAddress);
    const NT_TIB* tib = reinterpret_cast<const NT_TIB*>(teb);
    const BYTE* bottom = *reinterpret_cast<const BYTE* const*>(teb + kDeallocationStackOffset);
    const BYTE* base = static_cast<const BYTE*>(tib->StackBase);
    return bottom && base > bottom ? static_cast<size_t>(base - bottom) : 0;
}

inline size_t ReservationHere() { return ReservationOf(::GetCurrentThreadId()); }

// What a thread that asked for a small stack gets: Wine gives no thread less than 1 MiB
// ("Xlib needs a large stack"), whatever it asks for; Windows gives what it asks for.
inline size_t SmallStackBound(size_t asked) {
    const bool wine =
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine && asked < 1024 * 1024 ? 1024 * 1024 : asked;
}

}  // namespace threadstack
