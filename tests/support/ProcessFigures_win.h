#pragma once
// What the test process holds now: its private memory and its threads, so a test can check
// that an exchange left nothing behind.
#include <cstddef>

struct CProcessFigures {
    size_t privateBytes = 0;  // committed private memory (Wine reports it as the pagefile use)
    int threads = 0;
};

CProcessFigures CurrentProcessFigures();
