#include "tests/support/ProcessFigures_win.h"

#include "platform/Handles_win.h"
#include "platform/ModulePath_win.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <string>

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

std::vector<DWORD> RunningHelpers() {
    const std::wstring path = ModuleFilePath(nullptr);
    const std::wstring ownName = path.substr(path.find_last_of(L'\\') + 1);
    std::vector<DWORD> ids;
    CHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W process = {};
    process.dwSize = sizeof process;
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &process); more;
         more = ::Process32NextW(snapshot.Get(), &process)) {
        if (process.th32ParentProcessID == ::GetCurrentProcessId() &&
            ::lstrcmpiW(process.szExeFile, ownName.c_str()) == 0)
            ids.push_back(process.th32ProcessID);
    }
    return ids;
}
