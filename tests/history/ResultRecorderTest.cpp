// The recorder between the passes and the history: a held database delays no write beyond its
// wait and loses no result, a full one is told once, the metrics file is replaced after each
// pass and told once when it cannot be, old results go at most once a day.
#include "history/ResultRecorder.h"

#include "HistoryTestFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Unix seconds. The clock of the fixture starts here, and results are dated by offsets from it, so
// ages can be worked out by hand.
constexpr int64_t kStart = 1700000000;

// What the recorder told, in order. The recorder also works on a thread of its own, so the
// callback and Count take the lock; tests that read the vector directly do so after Stop.
struct CTold {
    std::mutex lock;
    std::vector<std::pair<RecorderTrouble, std::string>> told;
    size_t Count(RecorderTrouble trouble) {
        std::lock_guard<std::mutex> guard(lock);
        size_t count = 0;
        for (const auto& one : told) count += one.first == trouble ? 1 : 0;
        return count;
    }
};

class CRecorderTest : public ::testing::Test {
protected:
    // Both callbacks capture the fixture, so a recorder must be gone before the fixture is. The
    // tests hold it in a local variable, which is destroyed at the end of the test body, ahead of
    // the members.
    std::unique_ptr<CResultRecorder> MakeRecorder() {
        return std::make_unique<CResultRecorder>(
            m_folder.File("History.db"), std::shared_ptr<IHistoryFiles>(SystemHistoryFiles()),
            [this](RecorderTrouble trouble, const std::string& detail) {
                std::lock_guard<std::mutex> guard(m_told.lock);
                m_told.told.push_back({trouble, detail});
            },
            [this] { return m_now.load(); });
    }
    // Only a target that is up gets a response time; one that is down leaves ms empty.
    static CPassResult Result(int64_t at, const std::string& target, bool up) {
        CPassResult result;
        result.result.at = at;
        result.result.target = target;
        result.result.kind = "TCP";
        result.result.up = up;
        if (up) result.result.ms = 5;
        result.address = "127.0.0.1";
        result.port = "22";
        return result;
    }
    // Counts through a connection of its own, so it sees only what the recorder has committed. A
    // query that fails, for instance because the table is not there, gives -1, which no test can
    // take for an empty history.
    int64_t Count(const std::string& where = "1") {
        sqlite3* db = nullptr;
        sqlite3_open(m_folder.File("History.db").c_str(), &db);
        sqlite3_stmt* statement = nullptr;
        int64_t count = -1;
        if (sqlite3_prepare_v2(db, ("SELECT count(*) FROM result WHERE " + where).c_str(), -1,
                               &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        // After a failed prepare the statement is still null, which sqlite3_finalize accepts as
        // nothing to do.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return count;
    }

    // Declared first and so destroyed last: the folder is removed after the other members are
    // gone.
    CHistoryTestFolder m_folder;
    CTold m_told;
    // Atomic because a test moves the clock while the recorder's thread may be reading it.
    std::atomic<int64_t> m_now{kStart};
};

TEST_F(CRecorderTest, AHeldDatabaseHoldsNoPassPastItsWaitAndLosesNoResult) {
    auto recorder = MakeRecorder();
    recorder->Configure(400, "");
    recorder->Record(Result(kStart, "first", true), true);
    recorder->PassEnded({kStart, 1});
    // Proves that the table exists and writing works before the lock comes, so what waits later
    // waits because of the lock.
    ASSERT_EQ(Count(), 1);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(m_folder.File("History.db").c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without writing anything, and holds it
    // until the COMMIT below. The recorder's writes find the database busy meanwhile.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // A pass of the default mode: a write before a box, another at its end.
    const auto start = std::chrono::steady_clock::now();
    // i % 2 makes the results alternate between down and up.
    for (int i = 0; i < 100; ++i)
        recorder->Record(Result(kStart + 1, "t" + std::to_string(i), i % 2), true);
    recorder->Write();
    recorder->Record(Result(kStart + 2, "last", false), true);
    recorder->PassEnded({kStart + 2, 1});
    const auto held = std::chrono::steady_clock::now() - start;
    // The pass's bound, with room for a slow machine.
    EXPECT_LT(held, std::chrono::milliseconds(1500));
    // The 100 results of the loop and "last"; the one written before the lock no longer waits.
    EXPECT_EQ(recorder->Waiting(), 101u);
    EXPECT_EQ(m_told.Count(RecorderTrouble::kHistoryNotWritten), 0u) << "a held file is no fault";

    // Ends the lock. The loop below then gives the recorder's thread up to 100 times 100 ms, ten
    // seconds, and leaves as soon as nothing waits.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The thread writes them later, without another pass.
    for (int i = 0; i < 100 && recorder->Waiting() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(recorder->Waiting(), 0u);
    // An empty queue alone could also mean dropped results. The rows settle it: 1 before the lock,
    // 100 from the loop and 1 at the end.
    EXPECT_EQ(Count(), 102);
}

TEST_F(CRecorderTest, WhatWaitsIsWrittenAtStop) {
    auto recorder = MakeRecorder();
    recorder->Configure(400, "");
    recorder->Record(Result(kStart, "a", true), false);
    // No pass ends in this test, and the rows are counted right after, so Stop has to return with
    // the write done.
    recorder->Stop();
    EXPECT_EQ(Count(), 1);
}

TEST_F(CRecorderTest, NoHistoryKeepsNoFileButTheMetricsStillCome) {
    auto recorder = MakeRecorder();
    const std::string metrics = m_folder.File("tovrel.prom");
    recorder->Configure(0, metrics);
    // With the history off, results are still wanted, because the metrics file is made from them.
    EXPECT_TRUE(recorder->KeepsResults());
    recorder->Record(Result(kStart, "a", false), true);
    recorder->PassEnded({kStart, 2});
    recorder->Stop();
    // Asks for the file itself rather than calling Count, since sqlite3_open would create a
    // missing database.
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("History.db")));
    std::ifstream file(metrics, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("tovrel_targets_down 1\n"), std::string::npos) << text.str();
    recorder = MakeRecorder();
    recorder->Configure(0, "");
    EXPECT_FALSE(recorder->KeepsResults());
}

TEST_F(CRecorderTest, TheMetricsFileHoldsTheLastPassAlone) {
    auto recorder = MakeRecorder();
    const std::string metrics = m_folder.File("tovrel.prom");
    recorder->Configure(0, metrics);
    recorder->Record(Result(kStart, "gone", false), true);
    recorder->PassEnded({kStart, 2});
    // The false marks a result that belongs to no pass, so it must stay out of the metrics
    // although it arrives between two passes.
    recorder->Record(Result(kStart + 60, "manual", true), false);
    recorder->Record(Result(kStart + 60, "new", true), true);
    recorder->PassEnded({kStart + 60, 2});
    std::ifstream file(metrics, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str().find("gone"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("manual"), std::string::npos) << "the manual check is no pass";
    EXPECT_NE(text.str().find("target=\"new\""), std::string::npos) << text.str();
    // "gone" was the one target down, so a count of 1 here would mean the earlier pass was still
    // being counted.
    EXPECT_NE(text.str().find("tovrel_targets_down 0\n"), std::string::npos);
    // The history is off, so the metrics file is the only entry expected in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "a temporary file left beside it";
}

TEST_F(CRecorderTest, AMetricsFileThatCannotBeWrittenIsToldOnceAndThePassGoesOn) {
    for (const std::string& where : {std::string("no-such-folder/tovrel.prom"), std::string("")}) {
        auto recorder = MakeRecorder();
        // The fixture serves both rounds, so what the first was told must go before the second is
        // counted.
        m_told.told.clear();
        // A folder that does not exist; a folder in the file's place.
        const std::string path =
            where.empty() ? m_folder.File("folder.prom") : m_folder.File(where);
        // The inner folder keeps the outer one from being empty, so removing it as an empty folder
        // to make room would fail too.
        if (where.empty()) std::filesystem::create_directories(path + "/x");
        recorder->Configure(400, path);
        for (int pass = 0; pass < 3; ++pass) {
            recorder->Record(Result(kStart + pass, "a", true), true);
            recorder->PassEnded({kStart + pass, 1});
        }
        // After Stop nothing more is told, so the vector can be read below without its lock.
        recorder->Stop();
        EXPECT_EQ(m_told.Count(RecorderTrouble::kMetricsNotWritten), 1u) << path;
        EXPECT_EQ(m_told.told.size(), 1u);
        EXPECT_EQ(Count("target = 'a'"), 3) << "the history is kept all the same";
        // The recorder must let go of the database before its files are removed. SQLite's -wal and
        // -shm files go with it; with the old database left, the second round would count the
        // first round's rows as well.
        recorder.reset();
        std::filesystem::remove_all(m_folder.File("History.db"));
        std::filesystem::remove_all(m_folder.File("History.db-wal"));
        std::filesystem::remove_all(m_folder.File("History.db-shm"));
    }
}

TEST_F(CRecorderTest, ABadDatabaseIsMovedAsideAndToldOnce) {
    std::ofstream(m_folder.File("History.db"), std::ios::binary) << "this is no database";
    auto recorder = MakeRecorder();
    recorder->Configure(400, "");
    recorder->Record(Result(kStart, "a", true), true);
    recorder->PassEnded({kStart, 1});
    // A second pass after the move shows that the new database takes results and that the trouble
    // is not told again.
    recorder->Record(Result(kStart + 1, "a", true), true);
    recorder->PassEnded({kStart + 1, 1});
    recorder->Stop();
    ASSERT_EQ(m_told.Count(RecorderTrouble::kHistoryMovedAside), 1u);
    const std::string movedTo = m_told.told[0].second;
    // The name goes on after "bad-", so only its beginning is compared; rfind with position 0
    // matches nowhere but at the start.
    EXPECT_EQ(movedTo.rfind(m_folder.File("History.db.bad-"), 0), 0u) << movedTo;
    std::ifstream kept(movedTo, std::ios::binary);
    std::stringstream text;
    text << kept.rdbuf();
    EXPECT_EQ(text.str(), "this is no database") << "the bad file is kept as it was";
    EXPECT_EQ(Count(), 2);
}

TEST_F(CRecorderTest, OldResultsGoAtMostOnceADay) {
    auto recorder = MakeRecorder();
    recorder->Configure(2, "");
    for (int day = 0; day < 5; ++day)
        recorder->Record(Result(kStart + day * 86400, "a", true), true);
    // Ten seconds into day 4, two days back is ten seconds into day 2. The results of days 0, 1
    // and 2 are older than that; those of days 3 and 4 stay.
    m_now = kStart + 4 * 86400 + 10;
    recorder->PassEnded({m_now, 1});
    // The thread removes them.
    for (int i = 0; i < 100 && Count() != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Count(), 2) << "more than the last two days kept";
    // Within the day, a pass removes nothing more, even of what has grown old meanwhile.
    recorder->Record(Result(kStart + 1, "old", true), true);
    // 3590 seconds after the clock of the first removal, so within the day, although "old" is
    // already past the two days kept.
    m_now = kStart + 4 * 86400 + 3600;
    recorder->PassEnded({m_now, 1});
    // There is no event to wait for when nothing should happen, so the thread gets time in which a
    // wrong removal would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(Count("target = 'old'"), 1);
    // 86410 seconds after the first removal's clock, just over a day, so the next removal is due
    // and takes "old".
    m_now = kStart + 5 * 86400 + 20;
    recorder->PassEnded({m_now, 1});
    for (int i = 0; i < 100 && Count("target = 'old'") != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Count("target = 'old'"), 0);
}

}  // namespace
