// Kestping.exe's whole run for a host that answers, the common case of every PING target in
// every pass: start to exit for "0 PING 127.0.0.1 0" (and with the log flag, which writes a
// line), beside icmp_lean.exe, a program that sends the same one echo request and links
// nothing else. Runs interleaved, in alternating order; medians and their ratio.
// Needs a wineserver started inside a network namespace with only loopback, so that the
// echo stays there (bench/kestping/start-time.sh, or scripts/bench.sh as root).
// Usage: bench_kestping_start [runs]
#include "tests/app/UiDriver_win.h"

#include <iphlpapi.h>
#include <icmpapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace uidriver;

namespace {

constexpr int kDefaultRuns = 30;
constexpr DWORD kRunBoundMs = 30000;

bool LoopbackAnswers() {
    const HANDLE icmp = IcmpCreateFile();
    if (icmp == INVALID_HANDLE_VALUE) return false;
    char payload[8] = "bench";
    alignas(8) unsigned char reply[256] = {};
    const DWORD replies =
        IcmpSendEcho(icmp, 0x0100007F, payload, sizeof payload, nullptr, reply, sizeof reply, 1000);
    IcmpCloseHandle(icmp);
    return replies > 0 && reinterpret_cast<ICMP_ECHO_REPLY*>(reply)->Status == IP_SUCCESS;
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 /
           static_cast<double>(frequency.QuadPart);
}

// Start to exit of one run, or nullopt when it did not start, did not end within the bound
// (then it is ended by its handle) or did not report an answer.
std::optional<double> TimeOneRun(const std::wstring& program, const std::wstring& commandLine) {
    std::wstring line = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    LARGE_INTEGER started, ended;
    QueryPerformanceCounter(&started);
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return std::nullopt;
    CHandle process(info.hProcess);
    CHandle thread(info.hThread);
    const bool ended_in_time = WaitForSingleObject(process.Get(), kRunBoundMs) == WAIT_OBJECT_0;
    QueryPerformanceCounter(&ended);
    if (!ended_in_time) {
        TerminateProcess(process.Get(), 99);
        WaitForSingleObject(process.Get(), 10000);
        return std::nullopt;
    }
    DWORD code = 1;
    GetExitCodeProcess(process.Get(), &code);
    if (code != 0) return std::nullopt;
    return Milliseconds(started, ended);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Program {
    const char* name;
    std::wstring path;
    std::wstring commandLine;  // as Tovrel's worker passes it: a blank first
    std::vector<double> times;
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : kDefaultRuns;
    if (!LoopbackAnswers()) {
        std::printf("bench_kestping_start: 127.0.0.1 does not answer echo requests here\n");
        return 1;
    }
    ResetState();
    // Tovrel has made the folders by the time it starts Kestping.
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    CreateDirectoryW(LogFolder().c_str(), nullptr);
    const std::wstring lean = BinaryDir() + L"\\bin\\icmp_lean.exe";
    std::vector<Program> programs = {
        {"icmp_lean.exe (one echo, nothing else)", lean, L" 0 PING 127.0.0.1 0", {}},
        {"Kestping.exe 0 PING 127.0.0.1 0       ", KestpingExePath(), L" 0 PING 127.0.0.1 0", {}},
        {"Kestping.exe 0 PING 127.0.0.1 1 (log) ", KestpingExePath(), L" 0 PING 127.0.0.1 1", {}},
    };
    // One unmeasured run each: the first start of a program reads its file from disk.
    for (auto& program : programs) TimeOneRun(program.path, program.commandLine);
    int status = 0;
    for (int run = 0; run < runs && status == 0; ++run) {
        for (size_t i = 0; i < programs.size(); ++i) {
            // Alternating order, so that neither always runs right after the other.
            Program& program = programs[run % 2 ? programs.size() - 1 - i : i];
            const auto time = TimeOneRun(program.path, program.commandLine);
            if (!time) {
                std::printf("%s: did not end with 0 within %lu ms\n", program.name, kRunBoundMs);
                status = 1;
                break;
            }
            program.times.push_back(*time);
        }
    }
    ResetState();
    if (status != 0) return status;
    const double floor = Median(programs[0].times);
    for (const auto& program : programs) {
        const double median = Median(program.times);
        std::printf(
            "%s: start to exit %6.1f ms median (%.1f best), %.2fx the lean program, %d runs\n",
            program.name, median, *std::min_element(program.times.begin(), program.times.end()),
            median / floor, runs);
    }
    return 0;
}
