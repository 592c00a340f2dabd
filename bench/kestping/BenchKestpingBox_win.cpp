// Time from Kestping.exe's start to its box for a host that never answers, in both modes:
// 127.0.0.9 with its echo requests dropped on the way out (each echo fails at once) and
// 127.0.0.10 dropped on the way in (each echo waits out its second). No mail account is
// enabled; each enabled one adds its session (at least 6.3 s). Needs the drop rules, which
// only box-time.sh sets up (inside a network namespace of its own): without them it says so
// and measures nothing. Usage: bench_kestping_box [runs]
#include "tests/app/UiDriver_win.h"
#include "tests/kestping/KestpingRun_win.h"

#include <iphlpapi.h>
#include <icmpapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace uidriver;

namespace {

bool Answers(const char* address) {
    HANDLE icmp = IcmpCreateFile();
    if (icmp == INVALID_HANDLE_VALUE) return false;
    char payload[8] = "bench";
    unsigned char reply[256];
    const DWORD replies = IcmpSendEcho(icmp, inet_addr(address), payload, sizeof payload, nullptr,
                                       reply, sizeof reply, 1000);
    IcmpCloseHandle(icmp);
    return replies > 0 && reinterpret_cast<ICMP_ECHO_REPLY*>(reply)->Status == IP_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!Answers("127.0.0.1") || Answers("127.0.0.9") || Answers("127.0.0.10")) {
        std::printf(
            "bench_kestping_box: the drop rules are not in place; run "
            "bench/kestping/box-time.sh\n");
        return 0;
    }
    ResetState();
    struct Case {
        const char* name;
        const wchar_t* commandLine;
    } cases[] = {
        {"mode 0, dropped on output (127.0.0.9) ", L" 0 PING 127.0.0.9 0"},
        {"mode 0, dropped on input  (127.0.0.10)", L" 0 PING 127.0.0.10 0"},
        {"mode 1, dropped on output (127.0.0.9) ", L" 1 PING 127.0.0.9 0"},
        {"mode 1, dropped on input  (127.0.0.10)", L" 1 PING 127.0.0.10 0"},
    };
    int status = 0;
    for (const Case& c : cases) {
        std::vector<DWORD> times;
        for (int run = 0; run < runs; ++run) {
            CKestpingRun kestping;
            if (!kestping.Start(c.commandLine)) break;
            HWND box = kestping.WaitBox(60000);
            if (!box) break;
            times.push_back(kestping.BoxAfterMs());
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            kestping.WaitExit(20000);
        }
        if (times.size() != static_cast<size_t>(runs)) {
            std::printf("%s: no box\n", c.name);
            status = 1;
            continue;
        }
        std::sort(times.begin(), times.end());
        std::printf("%s: start to box %lu ms worst, %lu ms best, %d runs\n", c.name, times.back(),
                    times.front(), runs);
    }
    ResetState();
    return status;
}
