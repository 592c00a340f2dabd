// The history in SQLite: the table users read, the reader the status window reads, what is
// moved aside, another writer holding the database, old results removed.
#include "history/HistoryStore.h"

#include "HistoryTestFolder.h"
#include "tests/support/SqlRows.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t kDay = 86400;
// This moment lies 80000 seconds into UTC day 19675, not on a day boundary. The "days", "noons"
// and "midnights" that the tests count from it are therefore offsets from kStart, not calendar
// ones.
constexpr int64_t kStart = 1700000000;  // some moment, Unix seconds

// The defaults describe a plain HTTP result with neither a time nor a cause. An empty optional is
// stored as NULL, which the first test reads back, so leaving out ms is not the same as passing 0.
CHistoryResult Result(int64_t at, const std::string& target, bool up,
                      std::optional<int64_t> ms = std::nullopt,
                      std::optional<std::string> cause = std::nullopt,
                      const std::string& kind = "HTTP") {
    CHistoryResult result;
    result.at = at;
    result.target = target;
    result.kind = kind;
    result.up = up;
    result.ms = ms;
    result.cause = cause;
    return result;
}

// The file-system object is destroyed when this returns, so a store must not hold on to the
// reference it was opened with. kStart serves as the current time for every open, which keeps the
// runs repeatable.
std::unique_ptr<CHistoryStore> OpenStore(const std::string& path, std::string* movedTo = nullptr) {
    const std::unique_ptr<IHistoryFiles> files = SystemHistoryFiles();
    return CHistoryStore::Open(path, *files, kStart, movedTo);
}

// Another connection, as another program (a SQLite tool) holds it.
class CConnection {
public:
    // No busy timeout is set on this connection, so a statement that meets another connection's
    // lock fails at once instead of waiting.
    explicit CConnection(const std::string& path) { sqlite3_open(path.c_str(), &m_db); }
    ~CConnection() { sqlite3_close(m_db); }
    bool Run(const std::string& sql) {
        return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // The rows of a query, each as its columns joined by "|", NULL as "NULL".
    std::vector<std::string> Rows(const std::string& sql) {
        // SqlRows reports a failed query as a last row that IsSqlError recognises. That row
        // becomes a test failure and is taken off, so callers compare data rows only and the test
        // carries on.
        std::vector<std::string> rows = SqlRows(m_db, sql);
        if (!rows.empty() && IsSqlError(rows.back())) {
            ADD_FAILURE() << rows.back();
            rows.pop_back();
        }
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
};

TEST(HistoryStore, TheResultTableHoldsEachResultAsUsersReadIt) {
    CHistoryTestFolder folder;
    const std::string path = folder.File("History.db");
    {
        auto store = OpenStore(path);
        ASSERT_TRUE(store);
        // The inner block closes the store before the tool connects, so what is checked below is
        // what stayed in the file, not something held by an open store.
        ASSERT_EQ(store->Write({Result(kStart, u8"HTTP　|　80ポート　|　例え.jp", true, 120),
                                Result(kStart, "PING | 192.0.2.1", false, std::nullopt,
                                       std::string(u8"エコー応答なし"), "PING"),
                                // The same target twice in a second: both kept.
                                Result(kStart, "PING | 192.0.2.1", true, std::nullopt, std::nullopt,
                                       "PING")},
                               1000),
                  HistoryWrite::kWritten);
    }
    CConnection tool(path);
    // WAL mode is recorded in the database file itself, which is why a fresh connection sees it.
    // The later test of a reader beside a writer depends on this mode.
    EXPECT_EQ(tool.Rows("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    // All three rows share the same second, so ordering by time would leave their sequence open.
    // Kind and then up settles it: HTTP, then PING with 0, then PING with 1.
    EXPECT_EQ(tool.Rows("SELECT at, target, kind, up, ms, cause FROM result ORDER BY kind, up"),
              (std::vector<std::string>{
                  std::to_string(kStart) + u8"|HTTP　|　80ポート　|　例え.jp|HTTP|1|120|NULL",
                  std::to_string(kStart) + u8"|PING | 192.0.2.1|PING|0|NULL|エコー応答なし",
                  std::to_string(kStart) + "|PING | 192.0.2.1|PING|1|NULL|NULL"}));
    // SQLite lets a column hold values of differing types. DISTINCT leaves a single row only if
    // every result was stored with the same three types.
    EXPECT_EQ(tool.Rows("SELECT DISTINCT typeof(at), typeof(target), typeof(up) FROM result"),
              std::vector<std::string>{"integer|text|integer"});
}

TEST(HistoryStore, StatusesTellSinceWhenEachTargetIsInItsStateAndItsUptime) {
    CHistoryTestFolder folder;
    auto store = OpenStore(folder.File("History.db"));
    ASSERT_TRUE(store);
    const int64_t now = kStart + 40 * kDay;
    std::vector<CHistoryResult> rows;
    // "a": every 6 hours for 40 days, down for the last 2 results of each 5th day and now.
    for (int64_t at = kStart; at <= now; at += 6 * 3600) {
        const int64_t day = (at - kStart) / kDay;
        // Day 39 satisfies the first rule (39 % 5 == 4), so its results at 12 and 18 hours are
        // down. The result at now falls on day 40, which the rule would leave up, hence the
        // separate condition. Together they make one outage of three results that is still open.
        const bool down = (day % 5 == 4 && (at - kStart) % kDay >= 12 * 3600) || at == now;
        rows.push_back(Result(at, "a", !down, down ? std::nullopt : std::optional<int64_t>(50),
                              down ? std::optional<std::string>("timed out") : std::nullopt));
    }
    // "b": one result 10 days ago, up.
    rows.push_back(Result(now - 10 * kDay, "b", true, 7));
    ASSERT_EQ(store->Write(rows, 1000), HistoryWrite::kWritten);

    // Nothing was written after now, so this asks for the state at the moment of the newest "a"
    // result. The checks below rely on "a" coming before "b".
    const std::vector<CTargetStatus> statuses = store->Statuses(now);
    ASSERT_EQ(statuses.size(), 2u);
    const CTargetStatus& a = statuses[0];
    EXPECT_EQ(a.target, "a");
    EXPECT_FALSE(a.up);
    // Down since the 40th day's noon: the 41st day's first result did not answer either.
    EXPECT_EQ(a.since, kStart + 39 * kDay + 12 * 3600);
    EXPECT_EQ(a.lastCheck, now);
    // The last result was down and carried no time. The 50 ms of earlier answers must not be shown
    // in its place.
    EXPECT_FALSE(a.lastMs);
    // The shares counted straight from the rows, for each span.
    for (const auto& [span, share] : {std::pair<int64_t, std::optional<double>>{kDay, a.uptime24h},
                                      {7 * kDay, a.uptime7d},
                                      {30 * kDay, a.uptime30d}}) {
        double total = 0, ups = 0;
        for (const CHistoryResult& row : rows)
            if (row.target == "a" && row.at >= now - span && row.at <= now) {
                ++total;
                ups += row.up ? 1 : 0;
            }
        ASSERT_TRUE(share) << span;
        EXPECT_DOUBLE_EQ(*share, ups / total) << span;
    }
    const CTargetStatus& b = statuses[1];
    EXPECT_TRUE(b.up);
    EXPECT_EQ(b.since, now - 10 * kDay);
    EXPECT_EQ(b.lastMs, 7);
    // With no result inside the span the share is absent, not 0 or 1. The only "b" result is 10
    // days old, so just the 30-day span has one.
    EXPECT_FALSE(b.uptime24h);
    EXPECT_FALSE(b.uptime7d);
    ASSERT_TRUE(b.uptime30d);
    EXPECT_DOUBLE_EQ(*b.uptime30d, 1.0);

    // Its outages: each 5th day's from noon to the next midnight, and the one still open.
    const std::vector<COutage> outages = store->Outages("a", now - 6 * kDay, now + 1);
    ASSERT_EQ(outages.size(), 2u);
    EXPECT_EQ(outages[0].from, kStart + 34 * kDay + 12 * 3600);
    EXPECT_EQ(outages[0].to, kStart + 35 * kDay);
    EXPECT_EQ(outages[0].cause, "timed out");
    EXPECT_EQ(outages[1].from, kStart + 39 * kDay + 12 * 3600);
    EXPECT_FALSE(outages[1].to);
    // The next outage starts at 12 hours into day 39, after this period is over, so the one that
    // ended exactly at day 35 is the only one that could wrongly appear.
    EXPECT_EQ(store->Outages("a", kStart + 35 * kDay, kStart + 39 * kDay).size(), 0u)
        << "an outage that ended at the period's start does not overlap it";
}

TEST(HistoryStore, ResultsComeOldestFirstForOneTargetOrSeveral) {
    CHistoryTestFolder folder;
    auto store = OpenStore(folder.File("History.db"));
    ASSERT_TRUE(store);
    // The rows are written out of time order (20, 10, 5, 30), so the order seen below has to come
    // from the reading, not from the order of insertion.
    ASSERT_EQ(store->Write({Result(kStart + 20, "x", true, 1), Result(kStart + 10, "y", true, 2),
                            Result(kStart + 5, "x", false, std::nullopt, std::string("refused")),
                            Result(kStart + 30, "z", true, 3)},
                           1000),
              HistoryWrite::kWritten);
    const auto ats = [](const std::vector<CHistoryResult>& results) {
        std::vector<std::string> seen;
        for (const CHistoryResult& result : results)
            seen.push_back(result.target + "@" + std::to_string(result.at - kStart));
        return seen;
    };
    EXPECT_EQ(ats(store->Results("x", kStart, kStart + 100)),
              (std::vector<std::string>{"x@5", "x@20"}));
    // The start of a range is included and its end is not: 5 lies before 6, and 20 is the end
    // itself, so neither "x" result qualifies.
    EXPECT_EQ(ats(store->Results("x", kStart + 6, kStart + 20)), std::vector<std::string>{});
    struct Case {
        std::vector<std::string> targets;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, {"x@5", "y@10", "x@20", "z@30"}},
        {{"x", "z"}, {"x@5", "x@20", "z@30"}},
        {{"y"}, {"y@10"}},
        {{"none"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<CHistoryResult> taken;
        store->ForEachResult(c.targets, kStart, kStart + 31,
                             [&](const CHistoryResult& result) { taken.push_back(result); });
        EXPECT_EQ(ats(taken), c.expected) << ::testing::PrintToString(c.targets);
    }
    const std::vector<CHistoryResult> x = store->Results("x", kStart, kStart + 6);
    ASSERT_EQ(x.size(), 1u);
    EXPECT_EQ(x[0].cause, "refused");
    EXPECT_FALSE(x[0].ms);
}

// What lies where History.db should be, and whether it must be moved aside.
TEST(HistoryStore, WhatIsNoWholeDatabaseIsMovedAsideAndANewOneMade) {
    struct Case {
        const char* what;
        // Each maker closes what it opened before returning, so the store meets the file with no
        // other connection on it. An ASSERT inside a maker leaves only that maker, not the test.
        std::function<void(const std::string& path)> make;
    } cases[] = {
        {"garbage",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary) << std::string(8192, '\x5A');
         }},
        {"empty", [](const std::string& path) { std::ofstream(path, std::ios::binary); }},
        {"not SQLite",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary) << "at,target\r\n1,HTTP\r\n";
         }},
        {"a folder",
         [](const std::string& path) { std::filesystem::create_directories(path + "/inside"); }},
        {"cut short",
         [](const std::string& path) {
             {
                 auto store = OpenStore(path);
                 std::vector<CHistoryResult> rows;
                 for (int i = 0; i < 5000; ++i)
                     rows.push_back(Result(kStart + i, "t" + std::to_string(i % 50), i % 3 != 0));
                 ASSERT_EQ(store->Write(rows, 1000), HistoryWrite::kWritten);
             }  // closed: the log folded back into the file
             // If a log were left beside the file, halving the file would not be the only damage,
             // and the case would no longer test a database that is merely cut short.
             ASSERT_FALSE(std::filesystem::exists(path + "-wal"));
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         }},
        {"a SQLite database of another program",
         [](const std::string& path) {
             // This one is sound SQLite, so being readable by SQLite is not enough for a file to
             // be kept: it must also be a history of this program.
             CConnection other(path);
             ASSERT_TRUE(
                 other.Run("CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER);"
                           "INSERT INTO meta VALUES('format', 7);"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHistoryTestFolder folder;
        const std::string path = folder.File("History.db");
        c.make(path);
        std::string movedTo;
        auto store = OpenStore(path, &movedTo);
        ASSERT_TRUE(store);
        // rfind with position 0 matches only at the start of the string, so this requires the old
        // file's new name to begin with the original path and ".bad-".
        EXPECT_EQ(movedTo.rfind(path + ".bad-", 0), 0u) << movedTo;
        EXPECT_TRUE(std::filesystem::exists(movedTo));
        // Moving the old file aside is only half of the job. The replacement must also take a
        // write and give it back.
        EXPECT_EQ(store->Write({Result(kStart, "after", true, 1)}, 1000), HistoryWrite::kWritten);
        EXPECT_EQ(store->Results("after", kStart, kStart + 1).size(), 1u);
    }
}

TEST(HistoryStore, AWholeDatabaseIsKeptAsItIs) {
    CHistoryTestFolder folder;
    const std::string path = folder.File("History.db");
    // The store is a temporary that is gone once this statement ends, so the open below is a true
    // reopening of a closed database.
    ASSERT_EQ(OpenStore(path)->Write({Result(kStart, "kept", true, 1)}, 1000),
              HistoryWrite::kWritten);
    std::string movedTo;
    auto store = OpenStore(path, &movedTo);
    ASSERT_TRUE(store);
    EXPECT_EQ(movedTo, "");
    EXPECT_EQ(store->Results("kept", kStart, kStart + 1).size(), 1u);
}

TEST(HistoryStore, AWriterHoldingTheDatabaseMakesAWriteGiveUpAfterItsWaitAndReadersGoOn) {
    CHistoryTestFolder folder;
    const std::string path = folder.File("History.db");
    auto store = OpenStore(path);
    ASSERT_TRUE(store);
    ASSERT_EQ(store->Write({Result(kStart, "t", true, 1)}, 1000), HistoryWrite::kWritten);
    CConnection other(path);
    // IMMEDIATE takes the write lock at once, before any row is changed. A plain BEGIN would take
    // no lock yet, and the store's write would go through.
    ASSERT_TRUE(other.Run("BEGIN IMMEDIATE"));
    EXPECT_EQ(store->Write({Result(kStart + 1, "t", true, 1)}, 100), HistoryWrite::kBusy);
    EXPECT_EQ(store->Statuses(kStart + 1).size(), 1u) << "a reader waits for no writer";
    ASSERT_TRUE(other.Run("COMMIT"));
    EXPECT_EQ(store->Write({Result(kStart + 1, "t", true, 1)}, 100), HistoryWrite::kWritten);
    // Equal results are not merged, so a row left behind by the refused write would make this
    // three instead of two.
    EXPECT_EQ(store->Results("t", kStart, kStart + 2).size(), 2u);
}

TEST(HistoryStore, AFullFileWritesNothingAndTheRowsCanBeWrittenLater) {
    CHistoryTestFolder folder;
    const std::string path = folder.File("History.db");
    auto store = OpenStore(path);
    ASSERT_TRUE(store);
    // Capping the file at its present number of pages stands in for a full disk. The 2000 rows
    // need more room than the existing pages have, so the write fails partway.
    store->SetMostPages(store->PageCount());
    std::vector<CHistoryResult> rows;
    for (int i = 0; i < 2000; ++i) rows.push_back(Result(kStart + i, "t", true, i));
    EXPECT_EQ(store->Write(rows, 100), HistoryWrite::kFull);
    EXPECT_TRUE(store->Results("t", kStart, kStart + 3000).empty()) << "half a write kept";
    // The same store is used again after the failure, which also shows that the failed write left
    // no open transaction to block the next one.
    store->SetMostPages(1u << 30);
    EXPECT_EQ(store->Write(rows, 100), HistoryWrite::kWritten);
    EXPECT_EQ(store->Results("t", kStart, kStart + 3000).size(), rows.size());
}

TEST(HistoryStore, OldResultsGoWithTheirDaysOutagesAndTargets) {
    CHistoryTestFolder folder;
    const std::string path = folder.File("History.db");
    auto store = OpenStore(path);
    ASSERT_TRUE(store);
    std::vector<CHistoryResult> rows;
    // Ten days at 900-second steps make 960 rows. Each step raises at / 900 by one, so one row in
    // seven is down and "kept" has outages on both sides of the cutoff.
    for (int64_t at = kStart; at < kStart + 10 * kDay; at += 900)
        rows.push_back(Result(at, "kept", (at / 900) % 7 != 0));
    // Both "gone" rows lie before the cutoff and form one finished outage, so the target should
    // vanish entirely, along with that outage.
    rows.push_back(Result(kStart, "gone", false, std::nullopt, std::string("refused")));
    rows.push_back(Result(kStart + 60, "gone", true));
    ASSERT_EQ(store->Write(rows, 1000), HistoryWrite::kWritten);
    EXPECT_FALSE(store->LastRemoval());
    // The extra 100 seconds put the cutoff between two steps: of the "kept" rows, those up to step
    // 288 go and the 671 from step 289 on stay.
    const int64_t cutoff = kStart + 3 * kDay + 100;
    ASSERT_TRUE(store->RemoveBefore(cutoff, kStart + 10 * kDay, nullptr));
    EXPECT_EQ(store->LastRemoval(), kStart + 10 * kDay);
    CConnection tool(path);
    EXPECT_EQ(tool.Rows("SELECT count(*) FROM result WHERE at < " + std::to_string(cutoff)),
              std::vector<std::string>{"0"});
    size_t kept = 0;
    // The expected number is counted from the rows in memory, so the check catches a removal that
    // takes too much as well as one that takes too little.
    for (const CHistoryResult& row : rows) kept += row.at >= cutoff ? 1 : 0;
    EXPECT_EQ(tool.Rows("SELECT count(*) FROM result"),
              std::vector<std::string>{std::to_string(kept)});
    // The day column is compared with whole days since the Unix epoch. The cutoff falls inside day
    // 19678, so only earlier days must be gone; this day still has results after the cutoff.
    EXPECT_EQ(tool.Rows("SELECT count(*) FROM daily WHERE day < " + std::to_string(cutoff / kDay)),
              std::vector<std::string>{"0"});
    EXPECT_EQ(tool.Rows("SELECT line FROM target"), std::vector<std::string>{"kept"});
    // The period is far wider than the data, so an empty answer means that the outage was removed,
    // not that it lay outside the range asked for.
    EXPECT_TRUE(store->Outages("gone", 0, kStart + 20 * kDay).empty());
    EXPECT_EQ(tool.Rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

}  // namespace
