#pragma once
// Starting a child process, the one way the programs do it: exactly the handles named reach the
// child, the pointer shows no busy cursor while it starts, and a job, when one is given, holds
// it before it runs.
#include "platform/Handles_win.h"

#include <windows.h>

#include <string>
#include <vector>

struct CChildStart {
    std::wstring program;      // full path of the program file
    std::wstring commandLine;  // the whole command line, exactly as the child is to see it
    std::wstring folder;       // the child's current folder; empty: the caller's
    // Inheritable handles that the child gets; no other handle of ours reaches it.
    std::vector<HANDLE> inherit;
    HANDLE job = nullptr;  // best effort: where jobs cannot nest the child runs outside it
    bool noStandardHandles = false;  // no standard input, output or error of ours
};

struct CChildProcess {
    CHandle process;
    DWORD id = 0;
};

// ERROR_SUCCESS with `child` filled in, or the system's error code (ERROR_FILE_NOT_FOUND for a
// missing program) with `child` left empty.
DWORD StartChildProcess(const CChildStart& start, CChildProcess& child);
