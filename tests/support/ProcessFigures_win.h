#pragma once
// What the test process holds now: its private memory, its threads and the helper copies of
// itself it started, so a test can check that an exchange left nothing behind.
#include <windows.h>

#include <cstddef>
#include <vector>

struct CProcessFigures {
    size_t privateBytes = 0;  // committed private memory (Wine reports it as the pagefile use)
    int threads = 0;
};

CProcessFigures CurrentProcessFigures();

// Child processes of this process that run this program's own file: the probe's helpers, which
// are copies of the program.
std::vector<DWORD> RunningHelpers();
