// Time of one monitoring pass over HTTP targets that all answer, per target: the program's
// probe (each exchange in its helper process) with the log switch off and on, beside a plain
// in-process WinINet loop with the same options (the baseline), in interleaved rounds; and the
// process's peak working set.
//
// Usage: bench_worker [rounds] [--targets=N] [--server=127.0.0.1:PORT] [--unattended]
//   rounds      interleaved rounds of the three passes (default 7); medians are shown
//   targets     list length, 10 to 1000 (default 100)
//   server      an HTTP server already listening on 127.0.0.1 instead of the bench's own
//   unattended  instead: the pass of the mode for watching while nobody is at the desk beside
//               today's, in interleaved rounds (default 2): one silent target alone today
//               against 200 targets of which 50 are silent; 1,000 answering targets both ways
//   memory      instead: what an unattended pass over 200 targets (50 silent) holds, interleaved
//               with its floor (this process idle, one silent target alone): the peak private
//               memory of this process and its probe helpers together, sampled every 100 ms,
//               and this process's private memory and threads before the pass, just after it
//               and once the helpers' idle time has run out
//   alerts      instead: the unattended pass over 1,000 answering targets with every alert
//               rule on (a change told once with reminders, summaries, 500 parents, a
//               maintenance window that is not now, flapping) beside the same pass with them
//               off, in interleaved rounds (default 5); fails above 1.05x
#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"
#include "monitor/MonitorWorker.h"
#include "probe/HttpProber_win.h"
#include "probe/ProbeExchange_win.h"
#include "probe/ProbeHelper_win.h"
#include "settings/MemoryProfileStore.h"
#include "bench/support/BenchWorker_win.h"
#include "bench/support/LoopbackServers_win.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// List length when --targets is not given; TimePass divides by the count in use, so it only sets
// the scale of the run, not the unit of its figures.
constexpr int kDefaultTargets = 100;
// Also the mark for "no round count given": the unattended mode turns this value into 2 rounds.
constexpr int kDefaultRounds = 7;

// The baseline: the same exchange with the same options, in this process, on this thread.
class CPlainProbe final : public IHttpProbe {
public:
    ProbeResult Probe(const ProbeTarget& probe, std::optional<UtcSeconds>*,
                      FailureCause*) override {
        if (!probe.reachable) return ProbeResult::kNotAnswered;
        CProbeExchange exchange;
        const CProbeBounds bounds;
        const bool answered = exchange.Run(WideFromCp932(probe.server), WideFromCp932(probe.object),
                                           probe.port, probe.secure, bounds.operationTimeoutMs) ==
                              CProbeExchange::Outcome::kAnswered;
        exchange.Close();
        return answered ? ProbeResult::kAnswered : ProbeResult::kNotAnswered;
    }
};

// Milliseconds per target of one pass.
double TimePass(IMonitorHost& host, int targets) {
    // Wall time from the start of the pass to its return, spread over the list: 0.25 s over 100
    // targets gives 2.5 ms. `targets` must be the length of the list the host hands out, and not
    // 0.
    const double start = bench::Seconds();
    RunMonitorPass(host);
    return (bench::Seconds() - start) * 1000.0 / targets;
}

struct CBenchOptions {
    bool unattended = false;
    bool memory = false;
    bool alerts = false;
    int rounds = kDefaultRounds;
    int targets = kDefaultTargets;
    int outsidePort = 0;  // 0: the bench's own server
};

bool ReadOptions(int argc, char** argv, CBenchOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        static const std::string kTargetsOption = "--targets=";
        static const std::string kServerOption = "--server=127.0.0.1:";
        if (arg.compare(0, kTargetsOption.size(), kTargetsOption) == 0) {
            options.targets = std::atoi(arg.c_str() + kTargetsOption.size());
            if (options.targets < 10 || options.targets > 1000) return false;
        } else if (arg.compare(0, kServerOption.size(), kServerOption) == 0) {
            options.outsidePort = std::atoi(arg.c_str() + kServerOption.size());
            if (options.outsidePort <= 0 || options.outsidePort > 65535) return false;
        } else if (arg == "--unattended") {
            options.unattended = true;
        } else if (arg == "--memory") {
            options.memory = true;
        } else if (arg == "--alerts") {
            options.alerts = true;
        } else if (!arg.empty() && arg[0] >= '0' && arg[0] <= '9') {
            options.rounds = std::max(1, std::atoi(arg.c_str()));
        } else {
            return false;
        }
    }
    return true;
}

void WriteList(const std::string& folder, const std::string& list) {
    ::CreateDirectoryW(WideFromCp932(folder).c_str(), nullptr);
    ::CreateDirectoryW(WideFromCp932(folder + "Log").c_str(), nullptr);
    CFileHandle file(::CreateFileW(WideFromCp932(folder + "URL.TXT").c_str(), GENERIC_WRITE, 0,
                                   nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ::WriteFile(file.Get(), list.data(), static_cast<DWORD>(list.size()), &written, nullptr);
}

// `folder` must end in a backslash, as names are appended to it directly. RemoveDirectoryW takes
// only empty directories, so the files in Log go first, then Log, then the files beside it, then
// the folder. Results are not checked: a file that was never written does not stop the rest.
void RemoveFolder(const std::string& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(WideFromCp932(folder + "Log\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        // FindFirstFileW has already delivered an entry, so the body runs before the next one is
        // asked for.
        do {
            // Also skips "." and "..", which carry the directory attribute.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ::DeleteFileW((WideFromCp932(folder + "Log\\") + found.cFileName).c_str());
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(WideFromCp932(folder + "Log").c_str());
    ::DeleteFileW(WideFromCp932(folder + "URL.TXT").c_str());
    ::DeleteFileW(WideFromCp932(folder + "WatchState.txt").c_str());
    ::RemoveDirectoryW(WideFromCp932(folder).c_str());
}

// `count` HTTP targets, every `everySilent`-th (0: none) on the silent port.
std::string BenchList(int count, int answeringPort, int silentPort, int everySilent) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        const bool silent = everySilent > 0 && i % everySilent == everySilent - 1;
        list += "HTTP　|　" + std::to_string(silent ? silentPort : answeringPort) +
                "ポート　|　127.0.0.1/t" + std::to_string(i) + "\r\n";
    }
    return list;
}

// Seconds for the whole pass, not per target, because the lists compared differ in length (1
// against 200).
double TimeWholePass(IMonitorHost& host, bool unattended) {
    const double start = bench::Seconds();
    if (unattended)
        RunUnattendedPass(host);
    else
        RunMonitorPass(host);
    return bench::Seconds() - start;
}

// The figures of the unattended mode; seconds per pass. Each list in a folder of its own.
int RunUnattendedBench(const std::string& folder, std::shared_ptr<IHttpProbe> probe,
                       int answeringPort, int rounds) {
    bench::CSilentServer silent;
    if (!silent.Start()) {
        std::fprintf(stderr, "bench_worker: cannot start the silent server\n");
        return 1;
    }
    const std::string aloneFolder = folder + "alone\\", mixedFolder = folder + "mixed\\",
                      manyFolder = folder + "many\\";
    WriteList(aloneFolder, BenchList(1, answeringPort, silent.Port(), 1));
    WriteList(mixedFolder, BenchList(200, answeringPort, silent.Port(), 4));
    WriteList(manyFolder, BenchList(1000, answeringPort, silent.Port(), 0));
    auto alone = bench::MakeBenchWorker(aloneFolder, probe, nullptr, false);
    auto mixed = bench::MakeBenchWorker(mixedFolder, probe, nullptr, false);
    auto many = bench::MakeBenchWorker(manyFolder, probe, nullptr, false);
    TimeWholePass(*many->host, true);  // the helpers started once, as in a running program
    std::vector<double> aloneTimes, mixedTimes, todayTimes, unattendedTimes;
    for (int round = 0; round < rounds; ++round) {
        aloneTimes.push_back(TimeWholePass(*alone->host, false));
        mixedTimes.push_back(TimeWholePass(*mixed->host, true));
        todayTimes.push_back(TimeWholePass(*many->host, false));
        unattendedTimes.push_back(TimeWholePass(*many->host, true));
    }
    silent.Stop();
    for (const std::string& used : {aloneFolder, mixedFolder, manyFolder}) RemoveFolder(used);
    std::printf("bench_worker --unattended: medians of %d interleaved rounds, s per pass\n",
                rounds);
    std::printf("  1 silent target alone, today's pass:           %.1f\n",
                bench::Median(aloneTimes));
    std::printf("  200 targets, 50 silent, unattended pass:       %.1f (%.2fx the one alone)\n",
                bench::Median(mixedTimes), bench::Median(mixedTimes) / bench::Median(aloneTimes));
    std::printf("  1000 answering targets, today's pass:          %.1f\n",
                bench::Median(todayTimes));
    std::printf("  1000 answering targets, unattended pass:       %.1f (%.2fx today's)\n",
                bench::Median(unattendedTimes),
                bench::Median(unattendedTimes) / bench::Median(todayTimes));
    return 0;
}

// Private MiB of a process (0 when it cannot be read).
double PrivateMiB(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    // The private commit (Wine leaves PrivateUsage empty; on Windows the two are the same).
    if (!::GetProcessMemoryInfo(process, &counters, sizeof counters)) return 0;
    return static_cast<double>(counters.PagefileUsage) / (1024.0 * 1024.0);
}

int OwnThreads() {
    CHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (snapshot.Get() == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = ::Thread32First(snapshot.Get(), &entry); more;
         more = ::Thread32Next(snapshot.Get(), &entry))
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
    return count;
}

// This process and its children (the probe's helpers): private MiB summed, and how many.
double FamilyPrivateMiB(int* children) {
    double sum = PrivateMiB(::GetCurrentProcess());
    *children = 0;
    CHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.Get() == INVALID_HANDLE_VALUE) return sum;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
         more = ::Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ParentProcessID != ::GetCurrentProcessId()) continue;
        CHandle child(
            ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID));
        if (!child) continue;
        ++*children;
        sum += PrivateMiB(child.Get());
    }
    return sum;
}

struct CPassMemory {
    double seconds = 0;
    double peakFamilyMiB = 0;
    int peakHelpers = 0;
};

// One pass with the family's memory sampled every 100 ms beside it.
CPassMemory SampledPass(IMonitorHost& host, bool unattended) {
    CPassMemory result;
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done.load()) {
            int helpers = 0;
            result.peakFamilyMiB = std::max(result.peakFamilyMiB, FamilyPrivateMiB(&helpers));
            result.peakHelpers = std::max(result.peakHelpers, helpers);
            ::Sleep(100);
        }
    });
    result.seconds = TimeWholePass(host, unattended);
    done.store(true);
    sampler.join();
    return result;
}

int RunMemoryBench(const std::string& folder, std::shared_ptr<CHttpProber> probe, int answeringPort,
                   int rounds) {
    bench::CSilentServer silent;
    if (!silent.Start()) {
        std::fprintf(stderr, "bench_worker: cannot start the silent server\n");
        return 1;
    }
    const std::string aloneFolder = folder + "alone\\", mixedFolder = folder + "mixed\\";
    WriteList(aloneFolder, BenchList(1, answeringPort, silent.Port(), 1));
    WriteList(mixedFolder, BenchList(200, answeringPort, silent.Port(), 4));
    auto alone = bench::MakeBenchWorker(aloneFolder, probe, nullptr, false);
    auto mixed = bench::MakeBenchWorker(mixedFolder, probe, nullptr, false);
    const DWORD idleEnd = CProbeBounds().helperIdleMs + 5000;
    std::vector<double> idleMiB, aloneSeconds, aloneFamily, mixedSeconds, mixedFamily, afterMiB,
        laterMiB;
    std::vector<int> idleThreads, afterThreads, laterThreads, helpers;
    for (int round = 0; round < rounds; ++round) {
        // The floor: this process with nothing of the probes left.
        idleMiB.push_back(PrivateMiB(::GetCurrentProcess()));
        idleThreads.push_back(OwnThreads());
        const CPassMemory one = SampledPass(*alone->host, false);
        aloneSeconds.push_back(one.seconds);
        aloneFamily.push_back(one.peakFamilyMiB);
        ::Sleep(idleEnd);
        const CPassMemory pass = SampledPass(*mixed->host, true);
        mixedSeconds.push_back(pass.seconds);
        mixedFamily.push_back(pass.peakFamilyMiB);
        helpers.push_back(pass.peakHelpers);
        ::Sleep(1000);
        afterMiB.push_back(PrivateMiB(::GetCurrentProcess()));
        afterThreads.push_back(OwnThreads());
        ::Sleep(idleEnd);
        laterMiB.push_back(PrivateMiB(::GetCurrentProcess()));
        laterThreads.push_back(OwnThreads());
    }
    silent.Stop();
    for (const std::string& used : {aloneFolder, mixedFolder}) RemoveFolder(used);
    auto median = [](std::vector<int> values) {
        std::vector<double> doubles(values.begin(), values.end());
        return bench::Median(doubles);
    };
    std::printf("bench_worker --memory: medians of %d interleaved rounds\n", rounds);
    std::printf("  idle, before the pass:               %.1f MiB private, %.0f threads\n",
                bench::Median(idleMiB), median(idleThreads));
    std::printf("  1 silent target alone, today's pass: %.1f s, peak %.1f MiB with its helper\n",
                bench::Median(aloneSeconds), bench::Median(aloneFamily));
    std::printf(
        "  200 targets, 50 silent, unattended:  %.1f s (%.2fx the one alone), peak %.1f MiB "
        "with %.0f helpers\n",
        bench::Median(mixedSeconds), bench::Median(mixedSeconds) / bench::Median(aloneSeconds),
        bench::Median(mixedFamily), median(helpers));
    std::printf("  1 s after the pass:                  %.1f MiB private (%+.1f), %.0f threads\n",
                bench::Median(afterMiB), bench::Median(afterMiB) - bench::Median(idleMiB),
                median(afterThreads));
    std::printf("  %u s after the pass:                 %.1f MiB private (%+.1f), %.0f threads\n",
                static_cast<unsigned>((idleEnd + 1000) / 1000), bench::Median(laterMiB),
                bench::Median(laterMiB) - bench::Median(idleMiB), median(laterThreads));
    return 0;
}

// The alert rules' cost: the same unattended pass over 1,000 answering targets with every rule
// on and with all of them off. Each list in a folder of its own.
int RunAlertsBench(const std::string& folder, std::shared_ptr<IHttpProbe> probe, int answeringPort,
                   int rounds) {
    const std::string offFolder = folder + "rules-off\\", onFolder = folder + "rules-on\\";
    std::string list, parents;
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) {
        lines.push_back("HTTP　|　" + std::to_string(answeringPort) + "ポート　|　127.0.0.1/t" +
                        std::to_string(i));
        list += lines.back() + "\r\n";
    }
    // Every odd target is the child of the even one before it.
    for (int i = 1; i < 1000; i += 2) parents += lines[i] + "\t" + lines[i - 1] + "\r\n";
    WriteList(offFolder, list);
    WriteList(onFolder, list);
    {
        CFileHandle file(::CreateFileW(WideFromCp932(onFolder + "Parents.txt").c_str(),
                                       GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD put = 0;
        if (!file || !::WriteFile(file.Get(), parents.data(), static_cast<DWORD>(parents.size()),
                                  &put, nullptr)) {
            std::fprintf(stderr, "bench_worker: cannot write Parents.txt\n");
            return 1;
        }
    }
    auto off = bench::MakeBenchWorker(offFolder, probe, nullptr, true);
    auto on = bench::MakeBenchWorker(onFolder, probe, nullptr, true);
    for (auto* worker : {off.get(), on.get()})
        worker->host->WritableProfile()->WriteProfileInt("Options", "Unattended", 1);
    const std::shared_ptr<IProfileStore> rules = on->host->WritableProfile();
    rules->WriteProfileInt("Options", "NotifyOnChange", 1);
    rules->WriteProfileInt("Options", "RecoveryNotice", 1);
    rules->WriteProfileInt("Options", "RemindMinutes", 10);
    rules->WriteProfileInt("Options", "SummaryAbove", 3);
    rules->WriteProfileInt("Options", "FlapHold", 1);
    // A window that is on only for the minute after 03:00 on Sundays.
    rules->WriteProfileString("Options", "Maintenance", "日 03:00-03:01");
    // As the program's context does: the window is asked at every notice told.
    on->host->Notifier().SetQuietFunction(
        [rules] { return MaintenanceEndNow(*rules).has_value(); });
    TimeWholePass(*off->host, true);  // the helpers started once, as in a running program
    TimeWholePass(*on->host, true);
    std::vector<double> offTimes, onTimes;
    for (int round = 0; round < rounds; ++round) {
        offTimes.push_back(TimeWholePass(*off->host, true));
        onTimes.push_back(TimeWholePass(*on->host, true));
    }
    const long boxes = off->boxes + on->boxes;
    off.reset();
    on.reset();
    for (const std::string& used : {offFolder, onFolder}) {
        ::DeleteFileW(WideFromCp932(used + "Parents.txt").c_str());
        ::DeleteFileW(WideFromCp932(used + "WatchState.txt").c_str());
        RemoveFolder(used);
    }
    const double ratio = bench::Median(onTimes) / bench::Median(offTimes);
    std::printf("bench_worker --alerts: medians of %d interleaved rounds, s per pass\n", rounds);
    std::printf("  1000 answering targets, every alert rule off:  %.2f\n", bench::Median(offTimes));
    std::printf("  1000 answering targets, every alert rule on:   %.2f (%.3fx, at most 1.05x)\n",
                bench::Median(onTimes), ratio);
    std::printf("  failure messages %ld\n", boxes);
    return ratio <= 1.05 && boxes == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The probe's helpers are copies of this program, as they are of Tovrel.exe.
    if (const std::optional<int> helperExit = RunAsProbeHelper()) return *helperExit;
    CBenchOptions options;
    if (!ReadOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: bench_worker [rounds] [--targets=10..1000] "
                     "[--server=127.0.0.1:PORT] [--unattended | --memory | --alerts]\n");
        return 2;
    }
    bench::CLoopbackHttpServer server;
    if (!options.outsidePort && !server.Start()) {
        std::fprintf(stderr, "bench_worker: cannot start the loopback server\n");
        return 1;
    }
    const int port = options.outsidePort ? options.outsidePort : server.Port();

    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::string folder = Cp932FromWide(temp) + "tovrel-bench-worker-" +
                               std::to_string(::GetCurrentProcessId()) + "\\";
    std::string list;
    for (int i = 0; i < options.targets; ++i)
        list += "HTTP　|　" + std::to_string(port) + "ポート　|　127.0.0.1/t" + std::to_string(i) +
                "\r\n";
    g_monitorRunning.store(1);  // as after the program's start, without the worker's thread
    auto prober = std::make_shared<CHttpProber>();

    if (options.memory) {
        ::CreateDirectoryW(WideFromCp932(folder).c_str(), nullptr);
        const int result = RunMemoryBench(folder, prober, port,
                                          options.rounds == kDefaultRounds ? 1 : options.rounds);
        g_monitorRunning.store(0);
        prober.reset();
        if (!options.outsidePort) server.Stop();
        ::RemoveDirectoryW(WideFromCp932(folder).c_str());
        return result;
    }
    if (options.alerts) {
        ::CreateDirectoryW(WideFromCp932(folder).c_str(), nullptr);
        const int result = RunAlertsBench(folder, prober, port,
                                          options.rounds == kDefaultRounds ? 5 : options.rounds);
        g_monitorRunning.store(0);
        prober.reset();
        if (!options.outsidePort) server.Stop();
        ::RemoveDirectoryW(WideFromCp932(folder).c_str());
        return result;
    }
    if (options.unattended) {
        ::CreateDirectoryW(WideFromCp932(folder).c_str(), nullptr);
        const int result = RunUnattendedBench(
            folder, prober, port, options.rounds == kDefaultRounds ? 2 : options.rounds);
        g_monitorRunning.store(0);
        prober.reset();
        if (!options.outsidePort) server.Stop();
        ::RemoveDirectoryW(WideFromCp932(folder).c_str());
        return result;
    }

    WriteList(folder, list);
    auto plain = bench::MakeBenchWorker(folder, std::make_shared<CPlainProbe>(), nullptr, false);
    auto probeLogOff = bench::MakeBenchWorker(folder, prober, nullptr, false);
    auto probeLogOn = bench::MakeBenchWorker(folder, prober, nullptr, true);
    TimePass(*plain->host, options.targets);  // WinINet's first use in this process
    const double firstProbePass =
        TimePass(*probeLogOff->host, options.targets);  // starts the helper
    std::vector<double> plainTimes, offTimes, onTimes;
    for (int round = 0; round < options.rounds; ++round) {
        plainTimes.push_back(TimePass(*plain->host, options.targets));
        offTimes.push_back(TimePass(*probeLogOff->host, options.targets));
        onTimes.push_back(TimePass(*probeLogOn->host, options.targets));
    }
    const long failures = plain->boxes + probeLogOff->boxes + probeLogOn->boxes;

    g_monitorRunning.store(0);
    plain.reset();
    probeLogOff.reset();
    probeLogOn.reset();
    prober.reset();  // ends the probe's helper
    const long served = server.Served();
    if (!options.outsidePort) server.Stop();
    RemoveFolder(folder);

    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);

    const double plainMedian = bench::Median(plainTimes);
    const double offMedian = bench::Median(offTimes);
    std::printf(
        "bench_worker: one pass over %d answering HTTP targets on 127.0.0.1:%d (%s), "
        "medians of %d interleaved rounds, ms per target\n",
        options.targets, port, options.outsidePort ? "outside server" : "own server",
        options.rounds);
    std::printf("  plain WinINet loop, same options: %.3f\n", plainMedian);
    std::printf("  probe, log switch off:            %.3f (%.2fx the plain loop)\n", offMedian,
                offMedian / plainMedian);
    std::printf("  probe, log switch on:             %.3f\n", bench::Median(onTimes));
    std::printf("  first probe pass (helper start):  %.3f\n", firstProbePass);
    if (!options.outsidePort) std::printf("  requests served %ld\n", served);
    std::printf("  failure messages %ld\n", failures);
    std::printf("  peak working set %.1f MiB\n",
                static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0));
    return failures == 0 ? 0 : 1;
}
