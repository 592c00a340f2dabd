// The probe against hostile HTTP servers on 127.0.0.1 (fixture peer_hostile_http, 18180-18188;
// peer_http's 18080 is the healthy target). Each case must end within its bound, give its
// answer, leave the process as it was (memory, threads, no helper still at work) and let the
// next probe of a healthy server answer.
#include "probe/HttpProber_win.h"
#include "tests/support/ProberSeam_win.h"
#include "probe/ProbeHelperLink_win.h"

#include "platform/ModulePath_win.h"

#include "tests/support/ProcessFigures_win.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestFolder_win.h"

using ::testing::IsEmpty;
using ::testing::IsSubsetOf;

namespace {

// Hostile cases run against this deadline; one case keeps the real one.
constexpr DWORD kShortDeadlineMs = 3000;
// A bound is checked with this much room for a slow machine.
constexpr ULONGLONG kMarginMs = 2500;
// What the process may have grown by after a case, in bytes.
constexpr SIZE_T kMemorySlack = 4 * 1024 * 1024;

struct CProcessFigures {
    SIZE_T pagefile = 0;
    SIZE_T workingSet = 0;
    int threads = 0;
};

CProcessFigures Measure() {
    CProcessFigures figures;
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    figures.pagefile = counters.PagefileUsage;
    figures.workingSet = counters.WorkingSetSize;
    CHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 thread = {};
    thread.dwSize = sizeof thread;
    for (BOOL more = ::Thread32First(snapshot.Get(), &thread); more;
         more = ::Thread32Next(snapshot.Get(), &thread)) {
        if (thread.th32OwnerProcessID == ::GetCurrentProcessId()) ++figures.threads;
    }
    return figures;
}

constexpr ProbeResult kAnswered = ProbeResult::kAnswered;
constexpr ProbeResult kNotAnswered = ProbeResult::kNotAnswered;

const char* Text(ProbeResult result) {
    switch (result) {
    case ProbeResult::kAnswered:
        return "answered";
    case ProbeResult::kNotAnswered:
        return "not answered";
    case ProbeResult::kCouldNotProbe:
        break;
    }
    return "could not probe";
}

ProbeTarget Http(const std::string& address, const std::string& port) {
    return MakeProbeTarget(address, port, "HTTP");
}

// The hostile peer's record: "<port> <bytes sent>" per ended connection.
std::string HostileLogPath() {
    const char* dir = std::getenv("TOVREL_PEER_DIR");
    std::string path = std::string("Z:") + (dir ? dir : "/nonexistent") + "/hostile_http_sent.log";
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::vector<long long> SentOnPort(const std::string& port) {
    std::vector<long long> sent;
    std::istringstream lines(ReadWholeFile(HostileLogPath()));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string linePort;
        long long bytes = 0;
        if (fields >> linePort >> bytes && linePort == port) sent.push_back(bytes);
    }
    return sent;
}

// Bytes the peer sent on the next connection of `port` to end after `seen` earlier ones; -1
// when none ends within a few seconds.
long long SentOnNextConnection(const std::string& port, size_t seen) {
    for (int i = 0; i < 50; ++i) {
        const std::vector<long long> sent = SentOnPort(port);
        if (sent.size() > seen) return sent[seen];
        ::Sleep(100);
    }
    return -1;
}

CProbeBounds Bounds(DWORD deadlineMs) {
    CProbeBounds bounds;
    bounds.deadlineMs = deadlineMs;
    return bounds;
}

// The figures once a probe has answered and another has been ended at its deadline, so that
// whatever starts once for either is in them. GoogleTest starts a thread of its own at the
// first SCOPED_TRACE.
CProcessFigures SettledFigures(CHttpProber& prober) {
    SCOPED_TRACE("settling");
    EXPECT_EQ(prober.Probe(Http("127.0.0.1/warm", "18080")), kAnswered);
    CHttpProber(Bounds(300)).Probe(Http("127.0.0.1/warm", "18180"));
    ::Sleep(500);
    return Measure();
}

ULONGLONG TimeProbe(CHttpProber& prober, const std::string& address, const std::string& port,
                    ProbeResult* result) {
    const ULONGLONG start = ::GetTickCount64();
    *result = prober.Probe(Http(address, port));
    return ::GetTickCount64() - start;
}

// After a case: nothing of it still running, the process back where it was, and a healthy
// server answered at once.
void ExpectLeftAsItWas(CHttpProber& prober, const CProcessFigures& before, const char* name) {
    SCOPED_TRACE(name);
    EXPECT_THAT(RunningHelpers(), IsSubsetOf(KeptHelpers(prober)));
    // Freed memory and ended threads may take a moment to show.
    CProcessFigures after;
    for (int i = 0; i < 20; ++i) {
        after = Measure();
        if (after.pagefile <= before.pagefile + kMemorySlack &&
            after.workingSet <= before.workingSet + kMemorySlack && after.threads <= before.threads)
            break;
        ::Sleep(100);
    }
    EXPECT_LE(after.pagefile, before.pagefile + kMemorySlack);
    EXPECT_LE(after.workingSet, before.workingSet + kMemorySlack);
    EXPECT_LE(after.threads, before.threads);
    ProbeResult healthy = kNotAnswered;
    const ULONGLONG elapsed = TimeProbe(prober, "127.0.0.1/after", "18080", &healthy);
    EXPECT_EQ(healthy, kAnswered);
    EXPECT_LT(elapsed, 5000u) << elapsed << " ms";
}

TEST(ProbeBoundsTest, EveryHostileServerIsBoundedAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        const char* port;
        ProbeResult expected;
        ULONGLONG within;    // ms
        long long mostSent;  // bytes the peer may have got out; 0: not looked at
    } cases[] = {
        {"accepts and never answers", "18180", kNotAnswered, kShortDeadlineMs + kMarginMs, 0},
        {"a byte a second", "18181", kNotAnswered, kShortDeadlineMs + kMarginMs, 0},
        {"endless header lines", "18182", kNotAnswered, kShortDeadlineMs + kMarginMs, 0},
        // A status line came: answered, and closing reads nothing of what follows.
        {"endless body without a length", "18183", kAnswered, 2000, 64LL << 20},
        {"1 GB body", "18184", kAnswered, 2000, 64LL << 20},
        {"reset after the request", "18185", kNotAnswered, 2000, 0},
        {"redirect to itself", "18186", kAnswered, 2000, 0},
        {"endless chunked body", "18187", kAnswered, 2000, 64LL << 20},
        // Wine's WinINet takes this for a response; it has no status line.
        {"closes without a word", "18188", kNotAnswered, 2000, 0},
    };
    CHttpProber prober(Bounds(kShortDeadlineMs));
    const CProcessFigures before = SettledFigures(prober);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);

        const size_t seen = SentOnPort(c.port).size();
        ProbeResult result = ProbeResult::kCouldNotProbe;
        const ULONGLONG elapsed = TimeProbe(prober, "127.0.0.1/hostile", c.port, &result);
        EXPECT_EQ(result, c.expected);
        EXPECT_LE(elapsed, c.within) << elapsed << " ms";

        long long sent = -1;
        if (c.mostSent > 0) {
            sent = SentOnNextConnection(c.port, seen);
            EXPECT_GE(sent, 0) << "the connection was never closed";
            EXPECT_LE(sent, c.mostSent);
        }
        // The figures for the record of what each hostile server costs.
        std::printf("  %-32s %-12s in %5llu ms", c.name, Text(result), elapsed);
        if (sent >= 0) std::printf("; the server got %lld bytes out", sent);
        std::printf("\n");
        ExpectLeftAsItWas(prober, before, c.name);
    }
}

TEST(ProbeBoundsTest, EndlessHeadersEndAtTheMemoryBoundLongBeforeTheDeadline) {
    CProbeBounds bounds;  // the real deadline
    bounds.helperMemoryBytes = 32 * 1024 * 1024;
    CHttpProber prober(bounds);
    const CProcessFigures before = SettledFigures(prober);
    ProbeResult result = ProbeResult::kCouldNotProbe;
    const ULONGLONG elapsed = TimeProbe(prober, "127.0.0.1/headers", "18182", &result);
    EXPECT_EQ(result, kNotAnswered);
    EXPECT_LT(elapsed, bounds.deadlineMs / 2) << elapsed << " ms";
    ExpectLeftAsItWas(prober, before, "endless header lines");
}

TEST(ProbeBoundsTest, AByteASecondEndsAtTheRealDeadline) {
    const CProbeBounds bounds;
    CHttpProber prober;
    const CProcessFigures before = SettledFigures(prober);
    ProbeResult result = ProbeResult::kCouldNotProbe;
    const ULONGLONG elapsed = TimeProbe(prober, "127.0.0.1/slow", "18181", &result);
    EXPECT_EQ(result, kNotAnswered);
    EXPECT_GE(elapsed, bounds.deadlineMs - 100) << elapsed << " ms";  // no time-out ends it sooner
    EXPECT_LE(elapsed, bounds.deadlineMs + kMarginMs) << elapsed << " ms";
    ExpectLeftAsItWas(prober, before, "a byte a second");
}

TEST(ProbeBoundsTest, HelpersAreKeptBetweenProbesAndEndWithTheProber) {
    {
        CHttpProber prober;
        ASSERT_EQ(prober.Probe(Http("127.0.0.1/one", "18080")), kAnswered);
        const std::vector<DWORD> helpers = KeptHelpers(prober);
        ASSERT_EQ(helpers.size(), 1u);
        ASSERT_EQ(prober.Probe(Http("127.0.0.1/two", "18080")), kAnswered);
        EXPECT_EQ(KeptHelpers(prober), helpers);  // the same helper, no new start
        EXPECT_EQ(RunningHelpers(), helpers);
    }
    EXPECT_TRUE(RunningHelpers().empty());
}

TEST(ProbeBoundsTest, AHelperWithNothingToDoEndsItselfAndTheNextProbeStartsAnother) {
    CProbeBounds bounds;
    bounds.helperIdleMs = 300;
    CHttpProber prober(bounds);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(prober.Probe(Http("127.0.0.1/idle", "18080")), kAnswered);
        for (int i = 0; i < 30 && !RunningHelpers().empty(); ++i) ::Sleep(100);
        EXPECT_TRUE(RunningHelpers().empty());
    }
    // Probes close to the idle time: the helper either takes the request or has left and a
    // new one does; no probe is lost to the race.
    for (DWORD pause = 250; pause <= 350; pause += 10) {
        ASSERT_EQ(prober.Probe(Http("127.0.0.1/race", "18080")), kAnswered) << pause << " ms";
        ::Sleep(pause);
    }
}

// Probes in flight together share helpers, a helper's worth of slots each: eight exchanges
// waiting on a silent server hold one helper process, not eight.
TEST(ProbeBoundsTest, ProbesInFlightTogetherShareOneHelper) {
    CHttpProber prober(Bounds(kShortDeadlineMs));
    std::vector<std::thread> probes;
    std::vector<ProbeResult> results(kSlotsPerHelper, kAnswered);
    for (DWORD i = 0; i < kSlotsPerHelper; ++i)
        probes.emplace_back(
            [&, i] { results[i] = prober.Probe(Http("127.0.0.1/shared", "18180")); });
    ::Sleep(kShortDeadlineMs / 2);
    const std::vector<DWORD> running = RunningHelpers();
    for (std::thread& probe : probes) probe.join();
    EXPECT_EQ(running.size(), 1u);
    EXPECT_THAT(results, ::testing::Each(kNotAnswered));
    for (int i = 0; i < 30 && !RunningHelpers().empty(); ++i) ::Sleep(100);
    EXPECT_THAT(RunningHelpers(), IsEmpty()) << "a helper of exchanges given up is ended";
}

// An exchange given up at its deadline cannot be stopped inside its helper; the helper is
// ended only when the other exchange on it is over, which is not cut short by it.
TEST(ProbeBoundsTest, AnExchangeGivenUpLeavesTheOtherOnItsHelperToItsOwnBound) {
    CHttpProber prober(Bounds(kShortDeadlineMs));
    ProbeResult first = kAnswered, second = kAnswered;
    ULONGLONG secondTook = 0;
    std::thread early([&] { first = prober.Probe(Http("127.0.0.1/early", "18180")); });
    ::Sleep(1500);
    std::thread late([&] { secondTook = TimeProbe(prober, "127.0.0.1/late", "18181", &second); });
    ::Sleep(500);
    const std::vector<DWORD> running = RunningHelpers();
    early.join();
    late.join();
    EXPECT_EQ(running.size(), 1u) << "both on the same helper";
    EXPECT_EQ(first, kNotAnswered);
    EXPECT_EQ(second, kNotAnswered);
    EXPECT_GE(secondTook, kShortDeadlineMs - 100) << "cut short when the first was given up";
    EXPECT_LE(secondTook, kShortDeadlineMs + kMarginMs);
    for (int i = 0; i < 30 && !RunningHelpers().empty(); ++i) ::Sleep(100);
    EXPECT_THAT(RunningHelpers(), IsEmpty());
}

TEST(ProbeBoundsTest, AMissingHelperIsAnErrorNotAnAnswer) {
    CHttpProber prober(CProbeBounds(), L"C:\\nonexistent\\Tovrel.exe");
    EXPECT_EQ(prober.Probe(Http("127.0.0.1", "18080")), ProbeResult::kCouldNotProbe);
    // Nothing to connect to: no helper needed.
    EXPECT_EQ(prober.Probe(Http("", "18080")), kNotAnswered);
}

}  // namespace
