// Start to the visible main window of the real Tovrel.exe, interleaved with its floor: a
// trivial program that shows one small dialog (trivial_dialog.exe), under the same warm
// Wine. Each start is timed from CreateProcess to the first moment its process has a visible
// top-level window with the title looked for; the process is then ended by its id.
// Usage: bench_start [rounds] [--program=PATH] (default 9 rounds of the Tovrel.exe beside it;
// PATH: another build's, to set beside this one's figures). Runs in scripts/bench.sh's namespace and prefix
// (Tovrel.exe's web view reaches for the maker's page), inside a Wine virtual desktop
// (`wine explorer /desktop=NAME,1280x1024 bench_start.exe`): on bare Xvfb every first window
// of a process waits out Wine's time-outs for a window manager, about 2 s.
#include "platform/Handles_win.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double Seconds() {
    LARGE_INTEGER frequency, now;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct CFind {
    DWORD processId;
    const wchar_t* title;
    bool found;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM param) {
    auto* find = reinterpret_cast<CFind*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner != find->processId || !::IsWindowVisible(window)) return TRUE;
    wchar_t title[128] = {};
    ::GetWindowTextW(window, title, 128);
    if (std::wstring(title).rfind(find->title, 0) != 0) return TRUE;
    find->found = true;
    return FALSE;
}

// Seconds from the start to the visible window; negative when it did not come within 60 s.
double TimeStart(const std::wstring& program, const wchar_t* title) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    std::wstring commandLine = L"\"" + program + L"\"";
    const double begin = Seconds();
    if (!::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &started))
        return -1;
    CHandle process(started.hProcess);
    CHandle thread(started.hThread);
    double shown = -1;
    while (Seconds() - begin < 60) {
        CFind find{started.dwProcessId, title, false};
        ::EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&find));
        if (find.found) {
            shown = Seconds() - begin;
            break;
        }
        if (::WaitForSingleObject(process.Get(), 2) != WAIT_TIMEOUT) break;
    }
    ::TerminateProcess(process.Get(), 0);
    ::WaitForSingleObject(process.Get(), 10000);
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self);
    folder.resize(folder.find_last_of(L'\\') + 1);
    std::wstring tovrel = folder + L"Tovrel.exe";
    const std::wstring floor = folder + L"trivial_dialog.exe";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--program=", 0) == 0) {
            const std::string path = arg.substr(10);
            tovrel.assign(path.begin(), path.end());  // ASCII paths only
        } else {
            rounds = std::max(1, std::atoi(arg.c_str()));
        }
    }
    // Warm: the first start of each in this prefix loads what the later ones find cached.
    TimeStart(floor, L"Trivial dialog");
    TimeStart(tovrel, L"Tovrel Ver");
    std::vector<double> floorTimes, tovrelTimes;
    for (int round = 0; round < rounds; ++round) {
        const double a = TimeStart(floor, L"Trivial dialog");
        const double b = TimeStart(tovrel, L"Tovrel Ver");
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "bench_start: a window did not come (floor %.3f, Tovrel %.3f)\n",
                         a, b);
            return 1;
        }
        floorTimes.push_back(a);
        tovrelTimes.push_back(b);
    }
    std::printf("bench_start: start to the visible window, medians of %d interleaved rounds\n",
                rounds);
    std::printf("  trivial dialog (floor): %.3f s\n", Median(floorTimes));
    std::printf("  Tovrel.exe main window: %.3f s (%.2fx the floor)\n", Median(tovrelTimes),
                Median(tovrelTimes) / Median(floorTimes));
    return 0;
}
