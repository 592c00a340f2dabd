/*
 * Takes one reading of the running process: its committed memory and its number of threads.
 */
#include "tests/support/ProcessFigures_win.h"

#include "platform/Handles_win.h"

#include <psapi.h>
#include <tlhelp32.h>

CProcessFigures CurrentProcessFigures() {
    CProcessFigures figures;
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    // If the call fails, privateBytes keeps its initial value.
    if (::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
        figures.privateBytes = counters.PagefileUsage;
    const DWORD self = ::GetCurrentProcessId();
    CFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    if (snapshot && ::Thread32First(snapshot.Get(), &entry)) {
        do {
            // A thread snapshot covers the whole system, so threads of other processes are skipped
            // by their owner.
            if (entry.th32OwnerProcessID == self) ++figures.threads;
        } while (::Thread32Next(snapshot.Get(), &entry));
    }
    return figures;
}
