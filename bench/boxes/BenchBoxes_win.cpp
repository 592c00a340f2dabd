// What the boxes that do not wait (the unattended mode's) cost while they are open: N real
// boxes with a failure's Japanese text, as the box channel shows them (all on its one boxes'
// thread), and the process's figures before they open and while they are all open:
//   private       the private bytes the system charges the process (PagefileUsage; Wine
//                 gives its resident anonymous memory there)
//   committed     private memory committed, region by region (VirtualQuery)
//   address space private memory reserved or committed: what a 32-bit process runs out of
// and the stack each box's thread reserved. Medians of the rounds.
//
// Usage: bench_boxes [rounds] [--boxes=N]   (default 3 rounds of 150 boxes; N 1 to 500)
// scripts/bench.sh runs it inside a Wine virtual desktop: on bare Xvfb, with no window manager,
// Wine waits 2 s for a manager that never comes at every box's close, one box after another.
// A run that fails, or has no result within two minutes a round, ends with exit code 3.
#include "notify/BoxChannel_win.h"
#include "notify/BoxWindows_win.h"
#include "notify/NoticeTexts.h"
#include "tests/support/ThreadStack_win.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const wchar_t kTitle[] = L"bench_boxes";

struct CFigures {
    double privateMiB = 0;
    double committedMiB = 0;
    double addressSpaceMiB = 0;
};

CFigures FiguresNow() {
    CFigures figures;
    // PagefileUsage is the commit charge, as PrivateUsage is; Wine fills only the first.
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
        figures.privateMiB = static_cast<double>(counters.PagefileUsage) / (1024.0 * 1024.0);
    MEMORY_BASIC_INFORMATION info;
    const BYTE* at = nullptr;
    size_t committed = 0, held = 0;
    while (::VirtualQuery(at, &info, sizeof info)) {
        if (info.Type == MEM_PRIVATE && info.State == MEM_COMMIT) committed += info.RegionSize;
        if (info.Type == MEM_PRIVATE && info.State != MEM_FREE) held += info.RegionSize;
        const BYTE* next = static_cast<const BYTE*>(info.BaseAddress) + info.RegionSize;
        if (next <= at) break;
        at = next;
    }
    figures.committedMiB = static_cast<double>(committed) / (1024.0 * 1024.0);
    figures.addressSpaceMiB = static_cast<double>(held) / (1024.0 * 1024.0);
    return figures;
}

struct CBoxWindows {
    std::vector<HWND> boxes;
};

BOOL CALLBACK CollectBox(HWND window, LPARAM param) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t name[16] = {};
    wchar_t title[64] = {};
    ::GetClassNameW(window, name, 16);
    if (process != ::GetCurrentProcessId() || std::wstring(name) != L"#32770") return TRUE;
    // Asked with a bound: a box's thread may be busy with its window a while.
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(title), SMTO_NORMAL,
                               1000, &length))
        return TRUE;
    if (std::wstring(title) == kTitle && ::IsWindowVisible(window))
        reinterpret_cast<CBoxWindows*>(param)->boxes.push_back(window);
    return TRUE;
}

std::vector<HWND> OpenBoxes() {
    CBoxWindows found;
    ::EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&found));
    return found.boxes;
}

// Wine 8 now and then fails inside its window system when a hundred and more boxes open at
// once ("realloc(): invalid next size"), and would then wait for a debugger for good: the run
// ends at once instead, and says so.
LONG WINAPI EndOnFailure(EXCEPTION_POINTERS* failure) {
    std::printf(
        "bench_boxes: the system failed while the boxes were open (exception %08lx); "
        "ended\n",
        static_cast<unsigned long>(failure->ExceptionRecord->ExceptionCode));
    ::TerminateProcess(::GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Any other run that comes to no result is ended too.
DWORD WINAPI Watchdog(void* param) {
    ::Sleep(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(param)));
    std::printf("bench_boxes: no result within %lu s; ended\n",
                static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(param) / 1000));
    ::TerminateProcess(::GetCurrentProcess(), 3);
    return 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct CRound {
    CFigures before, open;
    double stackKiB = 0;  // the largest of the box threads
    bool complete = false;
};

CRound OneRound(int boxes) {
    CRound round;
    auto channel = CBoxChannel::Create("bench_boxes");
    channel->SetBoxesThatDoNotWait(::CBoxWindows::Create("bench_boxes"));
    round.before = FiguresNow();
    for (int i = 0; i < boxes; ++i) {
        char address[64];
        std::snprintf(address, sizeof address, "server-%03d.example.jp", i);
        channel->ShowWithoutWaiting(address, std::string("HTTPS　|　443ポート　|　") + address +
                                                 "/状態" + kServerMayBeDown);
    }
    std::vector<HWND> open;
    const DWORD start = ::GetTickCount();
    while ((open = OpenBoxes()).size() < static_cast<size_t>(boxes) &&
           ::GetTickCount() - start < 180000)
        ::Sleep(100);
    round.complete = open.size() == static_cast<size_t>(boxes);
    if (!round.complete)
        std::printf("  %zu of %d boxes open after %lu s\n", open.size(), boxes,
                    (::GetTickCount() - start) / 1000ul);
    // Let the last boxes finish drawing.
    ::Sleep(1000);
    round.open = FiguresNow();
    size_t largest = 0;
    for (HWND box : open)
        largest =
            std::max(largest, threadstack::ReservationOf(::GetWindowThreadProcessId(box, nullptr)));
    round.stackKiB = static_cast<double>(largest) / 1024.0;
    channel->CloseAll(30000);
    if (channel->OpenCount() != 0)
        std::printf("  (%zu boxes did not close)\n", channel->OpenCount());
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    // Each line as it comes, also through a pipe.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    int rounds = 3;
    int boxes = 150;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--boxes=", 0) == 0) {
            boxes = std::atoi(arg.c_str() + 8);
        } else if (!arg.empty() && arg[0] != '-') {
            rounds = std::atoi(arg.c_str());
        } else {
            std::fprintf(stderr, "usage: bench_boxes [rounds] [--boxes=N]\n");
            return 2;
        }
    }
    if (rounds < 1 || boxes < 1 || boxes > 500) {
        std::fprintf(stderr, "usage: bench_boxes [rounds] [--boxes=N]\n");
        return 2;
    }
    ::SetUnhandledExceptionFilter(EndOnFailure);
    const ULONG_PTR bound = static_cast<ULONG_PTR>(rounds) * 120000;
    CHandle watchdog(::CreateThread(nullptr, 64 * 1024, Watchdog, reinterpret_cast<void*>(bound),
                                    STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    std::vector<double> privateGrowth, committedGrowth, spaceGrowth, stacks;
    for (int r = 0; r < rounds; ++r) {
        const CRound round = OneRound(boxes);
        if (!round.complete) {
            std::printf("bench_boxes: not all %d boxes opened (no display?)\n", boxes);
            return 1;
        }
        privateGrowth.push_back(round.open.privateMiB - round.before.privateMiB);
        committedGrowth.push_back(round.open.committedMiB - round.before.committedMiB);
        spaceGrowth.push_back(round.open.addressSpaceMiB - round.before.addressSpaceMiB);
        stacks.push_back(round.stackKiB);
        std::printf(
            "round %d: private %.1f -> %.1f MiB, committed %.1f -> %.1f MiB, address "
            "space %.1f -> %.1f MiB, box stack %.0f KiB\n",
            r + 1, round.before.privateMiB, round.open.privateMiB, round.before.committedMiB,
            round.open.committedMiB, round.before.addressSpaceMiB, round.open.addressSpaceMiB,
            round.stackKiB);
    }
    const double perBox = 1024.0 / boxes;
    std::printf(
        "%d open boxes (median of %d rounds): private +%.1f MiB (%.0f KiB a box), "
        "committed +%.1f MiB (%.0f KiB a box), address space +%.1f MiB (%.0f KiB a "
        "box); each box thread's stack reserves %.0f KiB\n",
        boxes, rounds, Median(privateGrowth), Median(privateGrowth) * perBox,
        Median(committedGrowth), Median(committedGrowth) * perBox, Median(spaceGrowth),
        Median(spaceGrowth) * perBox, Median(stacks));
    return 0;
}
