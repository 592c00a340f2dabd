// Long target lists in the real Tovrel.exe: how long the start takes with 0, 10,000 and
// 100,000 targets (the difference to the empty list is the loading), how long one add and one
// delete take (each reads the file anew and rewrites it whole), and the program's peak working
// set; and a 50 MB file of empty lines, which the program reads only as far as its bounds.
// Usage: bench_lists [starts per size]. Runs in a Wine prefix of its own (scripts/bench.sh):
// it clears the program's data folder and profile, and refuses to start where they exist.
#include "app/resource.h"
#include "tests/app/UiDriver_win.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace uidriver;

namespace {

const int kAddress = IDC_ADDRESS, kPort = IDC_PORT, kList = IDC_TARGET_LIST, kAdd = IDC_ADD,
          kDelete = IDC_DELETE, kKind = IDC_KIND;

double Seconds() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double PeakMiB(DWORD processId) {
    CHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!process || !GetProcessMemoryInfo(process.Get(), &counters, sizeof counters)) return -1;
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

struct Figures {
    std::vector<double> start, add, remove;
    double peak = 0;
};

// One start with `targets` numbered targets: the time until the dialog shows; with targets,
// `changes` adds and deletes of one line in the middle of the list.
bool Run(int targets, int changes, Figures& figures) {
    ResetState();
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    if (!WriteFileBytes(TargetFilePath(), NumberedTargetFile(targets, 2))) return false;
    CTovrelProcess app;
    const double begun = Seconds();
    if (!app.Start()) return false;
    if (!app.WaitTopWindow(L"#32770", kMainTitle, 120000)) return false;
    figures.start.push_back(Seconds() - begun);
    if (!app.WaitMainWindow(10000)) return false;
    HWND list = app.Control(kList);
    if (targets > 0 && ListCount(list) != targets) return false;
    for (int i = 0; i < changes; ++i) {
        // host000001 goes between host000000 and host000002, at index 1.
        if (!SetWindowTextTo(app.Control(kAddress), L"host000001.test") ||
            !ChooseComboItem(app.Control(kKind), 0) || !SetWindowTextTo(app.Control(kPort), L"80"))
            return false;
        double at = Seconds();
        if (!Click(app.Control(kAdd), 60000)) return false;
        figures.add.push_back(Seconds() - at);
        if (ListCount(list) != targets + 1 || !SendBounded(list, LB_SETCURSEL, 1, 0)) return false;
        at = Seconds();
        if (!Click(app.Control(kDelete), 60000)) return false;
        figures.remove.push_back(Seconds() - at);
        if (ListCount(list) != targets) return false;
    }
    figures.peak = std::max(figures.peak, PeakMiB(app.Id()));
    return app.MessageBoxes().empty();
}

}  // namespace

int main(int argc, char** argv) {
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (FileExists(DataFolder()) || profile::Get(L"LogStrings", L"IsWriteLog")) {
        std::fprintf(stderr,
                     "bench_lists: the program's data folder or profile exists in this "
                     "prefix; run it in a prefix of its own (scripts/bench.sh does)\n");
        return 1;
    }
    std::printf("bench_lists: the real Tovrel.exe, %d starts per size, 5 adds and deletes each\n",
                starts);
    double emptyStart = 0;
    bool ok = true;
    for (int targets : {0, 10000, 100000}) {
        Figures figures;
        for (int i = 0; i < starts && ok; ++i) ok = Run(targets, targets > 0 ? 5 : 0, figures);
        if (!ok) {
            std::fprintf(stderr, "bench_lists: the run with %d targets failed\n", targets);
            break;
        }
        const double start = Median(figures.start);
        if (targets == 0) {
            emptyStart = start;
            std::printf(
                "  empty list:      start to shown %.3f s (median), peak working set %.1f MiB\n",
                start, figures.peak);
            continue;
        }
        std::printf(
            "  %6d targets:  load %.3f s (start %.3f s less the empty list's), add %.3f s, "
            "delete %.3f s (medians; worst %.3f s, %.3f s), peak working set %.1f MiB\n",
            targets, start - emptyStart, start, Median(figures.add), Median(figures.remove),
            *std::max_element(figures.add.begin(), figures.add.end()),
            *std::max_element(figures.remove.begin(), figures.remove.end()), figures.peak);
    }
    if (ok) {
        // 50 MB of empty lines: read as far as the bounds; the message comes, then the dialog.
        ResetState();
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        std::string bytes = "\r\n";
        while (bytes.size() < (50u << 20)) bytes += bytes;
        ok = WriteFileBytes(TargetFilePath(), bytes);
        CTovrelProcess app;
        const double begun = Seconds();
        ok = ok && app.Start() && app.WaitMessageBox(120000) != nullptr;
        const double toMessage = Seconds() - begun;
        const double peak = ok ? PeakMiB(app.Id()) : -1;
        ok = ok && app.AnswerMessageBox(10000).has_value() && app.WaitMainWindow(60000);
        const bool kept = ReadFileBytes(TargetFilePath()).value_or("") == bytes;
        if (ok)
            std::printf(
                "  50 MB of empty lines: message after %.3f s, peak working set %.1f MiB, "
                "file %s\n",
                toMessage, peak, kept ? "unchanged" : "CHANGED");
        else
            std::fprintf(stderr, "bench_lists: the 50 MB list gave no message and dialog\n");
        ok = ok && kept;
    }
    ResetState();
    return ok ? 0 : 1;
}
