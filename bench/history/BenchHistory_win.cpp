// What keeping the results costs: a pass over 1,000 answering TCP targets on 127.0.0.1 with the
// history on and off in interleaved rounds, through the worker's own host; the write of one
// pass's 1,000 results; the database's size per million results; and the status window's,
// the graph's and the CSV's queries over a year of 200 targets every 15 minutes (7,008,000
// results).
//
// Usage: bench_history [rounds] [--days=N]   (rounds of the pass, default 7; days of the big
//        database, default 365)
#include "bench/support/BenchWorker_win.h"
#include "bench/support/LoopbackServers_win.h"
#include "history/HistoryStore.h"
#include "monitor/MonitorWorker.h"
#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"
#include "platform/Utf8Text_win.h"
#include "probe/TcpProber_win.h"
#include "settings/ProfileKeys.h"

#include <sqlite3.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Measures what the result history costs in two parts, which main runs one after the other on
// separate databases. The first drives a worker over a generated target list and switches the
// history setting in the worker's profile between timed passes. The second fills a store directly
// with generated results, closes it to measure the file, reopens it for timed writes, and reads it
// back through a second connection. Each part has its own temporary folder, and RemoveFolder
// clears that folder only once the objects using it have been closed.
constexpr int kPassTargets = 1000;
constexpr int kYearTargets = 200;
constexpr int64_t kStep = 900;  // 15 minutes
constexpr int64_t kDay = 86400;

// GetTempPathW ends its path with a backslash, so the name is appended directly. The process id
// keeps two runs at the same time apart, and the trailing backslash lets callers append a file
// name as it is.
std::string TempFolder(const char* name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::string folder =
        Cp932FromWide(temp) + name + std::to_string(::GetCurrentProcessId()) + "\\";
    ::CreateDirectoryW(WideFromCp932(folder).c_str(), nullptr);
    return folder;
}

void RemoveFolder(const std::string& folder) {
    // RemoveDirectoryW removes only an empty folder, so a further file written there by the worker
    // or the store must be added to this list, or the folder stays behind.
    for (const char* name : {"URL.TXT", "History.db", "History.db-wal", "History.db-shm",
                             "WatchState.txt", "CertWarn.txt"})
        ::DeleteFileW(WideFromCp932(folder + name).c_str());
    ::RemoveDirectoryW(WideFromCp932(folder).c_str());
}

void WriteList(const std::string& folder, uint16_t port) {
    std::string list;
    // The lines are all identical, so each target of a pass connects to the same loopback port.
    for (int i = 0; i < kPassTargets; ++i)
        list += "TCP　|　" + std::to_string(port) + "ポート　|　127.0.0.1\r\n";
    CFileHandle file(::CreateFileW(WideFromCp932(folder + "URL.TXT").c_str(), GENERIC_WRITE, 0,
                                   nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ::WriteFile(file.Get(), list.data(), static_cast<DWORD>(list.size()), &written, nullptr);
}

// Takes a CP932 path, unlike the store, which is given UTF-8. A file whose attributes cannot be
// read counts as 0 bytes.
uint64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(WideFromCp932(path).c_str(), GetFileExInfoStandard, &data))
        return 0;
    // The high half is widened before the shift, because shifting a 32-bit DWORD by 32 is
    // undefined.
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

double Milliseconds(double from) { return (bench::Seconds() - from) * 1000.0; }

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    int days = 365;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // rfind with position 0 matches only at the beginning, so this is a prefix test; the
        // number follows the prefix's 7 characters. atoi gives 0 for text that is no number, and
        // max raises that to 1, so neither count can be zero.
        if (arg.rfind("--days=", 0) == 0)
            days = std::max(1, std::atoi(arg.c_str() + 7));
        else if (!arg.empty() && arg[0] >= '0' && arg[0] <= '9')
            rounds = std::max(1, std::atoi(arg.c_str()));
        else {
            std::fprintf(stderr, "usage: bench_history [rounds] [--days=N]\n");
            return 2;
        }
    }

    // ---- A pass of 1,000 targets, history on and off, interleaved (the unattended pass).
    bench::CLoopbackHttpServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "bench_history: cannot start the loopback server\n");
        return 1;
    }
    const std::string passFolder = TempFolder("tovrel-bench-history-pass-");
    WriteList(passFolder, server.Port());
    auto worker =
        bench::MakeBenchWorker(passFolder, nullptr, std::make_shared<CTcpProber>(), false);
    CWorkerHost& host = *worker->host;
    const std::shared_ptr<IProfileStore> profile = host.WritableProfile();
    profile->WriteProfileInt(ProfileKeys::kOptionsSection, ProfileKeys::kUnattended, 1);
    g_monitorRunning.store(1);
    // The setting is written before the clock starts, so its cost is not part of the pass. It
    // stays in the profile until the next call changes it.
    const auto pass = [&](bool history) {
        profile->WriteProfileInt(ProfileKeys::kOptionsSection, ProfileKeys::kHistoryDays,
                                 history ? 400 : 0);
        const double start = bench::Seconds();
        RunUnattendedPass(host);
        return Milliseconds(start);
    };
    // The times of these two passes are thrown away, so that one-time set-up does not fall on the
    // first measured round.
    pass(true);  // first uses: Winsock, the database made
    pass(false);
    std::vector<double> on, off;
    // Each round times one pass of either kind, so a slow drift of the machine's speed touches
    // both medians alike.
    for (int round = 0; round < rounds; ++round) {
        off.push_back(pass(false));
        on.push_back(pass(true));
    }
    g_monitorRunning.store(0);
    host.StopRecording();
    // The worker goes before the folder is removed, since a file still open there would keep the
    // folder from being deleted.
    worker.reset();
    server.Stop();
    RemoveFolder(passFolder);
    std::printf("bench_history: keeping every result (SQLite %s, WAL)\n", sqlite3_libversion());
    // The ratio is on divided by off: medians of 500 ms off and 520 ms on would print 1.040.
    std::printf(
        "  pass over %d answering TCP targets (unattended), %d interleaved rounds, median "
        "ms:\n    history off %9.1f   on %9.1f   ratio %.3f\n",
        kPassTargets, rounds, bench::Median(off), bench::Median(on),
        bench::Median(on) / bench::Median(off));
    // Building the year takes long, and redirected output is buffered; flushing shows the first
    // part's figures now and keeps them if the second part breaks off.
    std::fflush(stdout);

    // ---- The store alone: a year of 200 targets.
    const std::string storeFolder = TempFolder("tovrel-bench-history-year-");
    // Gone however the run ends: a year's database is some 300 MB.
    struct CRemoved {
        std::string folder;
        // Locals are destroyed in reverse order, so the store and the reader, declared further
        // down, have closed the database before this deletes it, on the early returns too.
        ~CRemoved() { RemoveFolder(folder); }
    } removed{storeFolder};
    const std::string path = Utf8FromCp932(storeFolder + kHistoryFileName);
    const std::unique_ptr<IHistoryFiles> files = SystemHistoryFiles();
    // A fixed end instead of the clock gives the same timestamps in every run with the same number
    // of days.
    const int64_t end = 1767225600;  // 2026-01-01
    const int64_t start = end - days * kDay;
    std::unique_ptr<CHistoryStore> store = CHistoryStore::Open(path, *files, end, nullptr);
    if (!store) {
        std::fprintf(stderr, "bench_history: no database\n");
        return 1;
    }
    std::vector<std::string> targets;
    for (int i = 0; i < kYearTargets; ++i)
        targets.push_back(u8"HTTPS　|　443ポート　|　server" + std::to_string(i) +
                          ".example.jp/health");
    // The fixed seed makes the generated outages and response times repeat from run to run, so
    // sizes and query times stay comparable.
    std::mt19937 random(27);
    std::vector<bool> down(kYearTargets, false);
    std::vector<double> writes;
    // Counts the results of the build only, 200 * 96 * 365 = 7,008,000 for a year; the timed
    // writes further down are not added.
    size_t rows = 0;
    double sizeAtMillion = 0;
    const double building = bench::Seconds();
    // Written a day (96 passes) at a time, to make the year quickly; a pass's own write is
    // timed below.
    std::vector<CHistoryResult> batch;
    for (int64_t at = start; at < end; at += kStep) {
        if ((at - start) % kDay == 0) batch.clear();
        for (int i = 0; i < kYearTargets; ++i) {
            // About one outage in 500 checks, each some 4 checks long.
            if (down[i] ? random() % 4 == 0 : random() % 500 == 0) down[i] = !down[i];
            CHistoryResult result;
            result.at = at;
            result.target = targets[i];
            result.kind = "HTTPS";
            // An up result gets 20 to 419 ms; a down one gets the cause text and no time.
            result.up = !down[i];
            if (result.up)
                result.ms = 20 + static_cast<int64_t>(random() % 400);
            else
                result.cause = u8"時間内に応答がありませんでした（タイムアウト）";
            batch.push_back(std::move(result));
        }
        // Goes on collecting until the day's last step: 85,500 s into a day, adding 900 gives
        // 86,400, and the batch of 19,200 results is written. The batch is cleared at the next
        // day's first step, so its size can still be read after the write.
        if ((at + kStep - start) % kDay != 0 && at + kStep < end) continue;
        const HistoryWrite outcome = store->Write(batch, 1000);
        if (outcome != HistoryWrite::kWritten) {
            store.reset();
            std::fprintf(stderr, "bench_history: a write failed (%s) after %zu results\n",
                         outcome == HistoryWrite::kFull ? "disk full" : "other", rows);
            return 1;
        }
        rows += batch.size();
        // Batches are whole days, so the million is passed at 53 days with 1,017,600 results, and
        // the size is scaled back by 1,000,000 / 1,017,600. The zero test makes this happen once.
        if (sizeAtMillion == 0 && rows >= 1000000) {
            store.reset();  // folds the log into the file
            sizeAtMillion = static_cast<double>(FileSize(storeFolder + kHistoryFileName)) /
                            (1024.0 * 1024.0) * 1000000.0 / static_cast<double>(rows);
            store = CHistoryStore::Open(path, *files, end, nullptr);
        }
    }
    const double built = bench::Seconds() - building;
    // Closed before measuring for the same reason as at the first million: results still in the
    // log would be missing from the file's size. The build time was taken just before, so this
    // last close is not in it.
    store.reset();
    const double fullSize = static_cast<double>(FileSize(storeFolder + kHistoryFileName));
    store = CHistoryStore::Open(path, *files, end, nullptr);

    // A pass of the 200 targets, and one of 1,000, into the year's database.
    for (int round = 0; round < 50; ++round) {
        batch.clear();
        for (int i = 0; i < kYearTargets; ++i) {
            CHistoryResult result;
            // One second apart, so the 50 rounds fill end to end + 49 and stay clear of the larger
            // passes, which begin at end + 100.
            result.at = end + round;
            result.target = targets[i];
            result.kind = "HTTPS";
            result.up = true;
            result.ms = 30;
            batch.push_back(std::move(result));
        }
        // The clock starts after the batch is made, so only the store's write is timed.
        const double write = bench::Seconds();
        store->Write(batch, 1000);
        writes.push_back(Milliseconds(write));
    }
    std::vector<double> passWrites;
    for (int round = 0; round < 20; ++round) {
        batch.clear();
        for (int i = 0; i < kPassTargets; ++i) {
            CHistoryResult result;
            result.at = end + 100 + round * kStep;
            // The suffix turns 200 names into 1,000 different ones: i = 450 gives targets[50] with
            // "#2". None of them occurs in the year, so the first round writes targets new to the
            // database.
            result.target = targets[i % kYearTargets] + "#" + std::to_string(i / kYearTargets);
            result.kind = "TCP";
            result.up = true;
            result.ms = 12;
            batch.push_back(std::move(result));
        }
        const double write = bench::Seconds();
        store->Write(batch, 1000);
        passWrites.push_back(Milliseconds(write));
    }

    // The reader over it, cold (a new connection) and warm.
    const int64_t now = end + 20 * kStep;
    std::unique_ptr<CHistoryStore> reader = CHistoryStore::Open(path, *files, now, nullptr);
    double t = bench::Seconds();
    const size_t statuses = reader->Statuses(now).size();
    const double statusesCold = Milliseconds(t);
    t = bench::Seconds();
    // The same query again on the same connection; only its time matters, so the result is
    // dropped.
    reader->Statuses(now);
    const double statusesWarm = Milliseconds(t);
    t = bench::Seconds();
    // The window begins 68,400 s before end, which is 76 checks of the year, and also holds the 50
    // one-second rounds, so expect about 126 results rather than 96.
    const size_t day = reader->Results(targets[7], now - kDay, now).size();
    const double dayMs = Milliseconds(t);
    t = bench::Seconds();
    const size_t week = reader->Results(targets[7], now - 7 * kDay, now).size();
    const double weekMs = Milliseconds(t);
    t = bench::Seconds();
    const size_t outages = reader->Outages(targets[7], now - 30 * kDay, now).size();
    const double outagesMs = Milliseconds(t);
    t = bench::Seconds();
    size_t allDay = 0;
    // The empty list asks for every target. The callback only counts, so the time is that of
    // reading the rows, not of keeping them.
    reader->ForEachResult({}, now - kDay, now, [&](const CHistoryResult&) { ++allDay; });
    const double allDayMs = Milliseconds(t);
    t = bench::Seconds();
    size_t oneYear = 0;
    reader->ForEachResult({targets[3]}, start, now, [&](const CHistoryResult&) { ++oneYear; });
    const double oneYearMs = Milliseconds(t);
    t = bench::Seconds();
    size_t allYear = 0;
    // Also covers the timed writes: 7,008,000 + 50 * 200 + 20 * 1,000 = 7,038,000 for a year, more
    // than the count printed for the build.
    reader->ForEachResult({}, start, now, [&](const CHistoryResult&) { ++allYear; });
    const double allYearMs = Milliseconds(t);
    reader.reset();
    store.reset();

    // Sorted so that back() is the longest write in the lines printed below.
    std::sort(writes.begin(), writes.end());
    std::sort(passWrites.begin(), passWrites.end());
    std::printf("  a pass's write of %d results into %zu: median %.1f ms, longest %.1f ms\n",
                kPassTargets, rows, bench::Median(passWrites), passWrites.back());
    std::printf("  a year's database: %zu results of %d targets every 15 min, built in %.0f s\n",
                rows, kYearTargets, built);
    std::printf("    a pass's write of its %d results: median %.2f ms, longest %.2f ms\n",
                kYearTargets, bench::Median(writes), writes.back());
    // MB here means 1024 * 1024 bytes. The last figure scales the whole file: 300 MB for 7,008,000
    // results would print 42.8 per million.
    std::printf(
        "    size: %.1f MB per million results at the first million; %.1f MB in all "
        "(%.1f MB per million)\n",
        sizeAtMillion, fullSize / (1024.0 * 1024.0),
        fullSize / (1024.0 * 1024.0) * 1000000.0 / static_cast<double>(rows));
    std::printf("  the reader over it, ms:\n");
    std::printf("    statuses of %zu targets (the status window opens): cold %.1f, warm %.1f\n",
                statuses, statusesCold, statusesWarm);
    std::printf(
        "    one target's 24 h (%zu results) %.1f; 7 days (%zu) %.1f; outages of 30 days "
        "(%zu) %.1f\n",
        day, dayMs, week, weekMs, outages, outagesMs);
    std::printf(
        "    every target's last 24 h (%zu) %.1f; one target's year (%zu) %.1f; "
        "everything (%zu) %.1f\n",
        allDay, allDayMs, oneYear, oneYearMs, allYear, allYearMs);
    return 0;
}
