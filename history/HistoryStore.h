#pragma once
// The kept results in SQLite: History.db in the data folder, in WAL mode, so that the status
// window reads while a pass writes and another copy of the program (another user of the
// machine, who shares the folder) may write between. Users read it with any SQLite tool
// through the view `result(at, target, kind, up, ms, cause)`; underneath, each result is a
// row of `sample` kept in time order (old rows go from its front), the targets and causes are
// named once, and a day's count per target (`daily`), the outages (`outage`) and each
// target's present state (in `target`) are kept as the rows come, so that the status window
// reads a year of 200 targets in well under a second. Portable.
#include "history/HistoryFiles.h"
#include "history/HistoryReader.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The database's name in the data folder.
inline constexpr char kHistoryFileName[] = "History.db";

struct sqlite3;
struct sqlite3_stmt;

// What a write came to.
enum class HistoryWrite {
    kWritten,
    kBusy,    // another writer held the database past the wait: nothing written, try again
    kFull,    // the disk (or the file's bound) is full: nothing written
    kBroken,  // the file turned out not to be a whole database (moved aside by Reopen)
    kFailed,  // anything else: nothing written
};

class CHistoryStore final : public IHistoryReader {
public:
    // Opens (and makes) the database at `path` (UTF-8). What is there but is no database of
    // ours that SQLite can use whole (a folder, an empty or short file, one that is not
    // SQLite, one cut short) is moved aside to "<path>.bad-<yyyymmddThhmmss>" (with its
    // journal files) and a new one made; `movedTo` then receives that name. `now` names it.
    // None when no database could be had at all.
    static std::unique_ptr<CHistoryStore> Open(const std::string& path, IHistoryFiles& files,
                                               int64_t now, std::string* movedTo);
    // Moves a database found broken under way aside the same way (it must be closed first).
    static bool MoveAside(const std::string& path, IHistoryFiles& files, int64_t now,
                          std::string* movedTo);
    ~CHistoryStore() override;
    CHistoryStore(const CHistoryStore&) = delete;
    CHistoryStore& operator=(const CHistoryStore&) = delete;

    // Writes `rows` in one transaction, waiting at most `waitMilliseconds` for another writer.
    HistoryWrite Write(const std::vector<CHistoryResult>& rows, int waitMilliseconds);
    // Removes the results before `cutoff` (and what only they made), an hour of them per
    // transaction so that a pass waits for none of it for long; `stop` ends it between two.
    // Notes `now` as the last such removal. False when it could not finish.
    bool RemoveBefore(int64_t cutoff, int64_t now, const std::function<bool()>& stop);
    // When old results were last removed; none when never.
    std::optional<int64_t> LastRemoval();

    // IHistoryReader (on a connection of its own, so a write in progress holds no reader)
    std::vector<CTargetStatus> Statuses(int64_t now) override;
    std::vector<CHistoryResult> Results(const std::string& target, int64_t from,
                                        int64_t to) override;
    void ForEachResult(const std::vector<std::string>& targets, int64_t from, int64_t to,
                       const std::function<void(const CHistoryResult&)>& take) override;
    std::vector<COutage> Outages(const std::string& target, int64_t from, int64_t to) override;

    const std::string& Path() const { return m_path; }
    // The file's pages, and a bound on them for the writing connection (a write beyond it
    // comes to kFull, as on a full disk).
    uint32_t PageCount();
    void SetMostPages(uint32_t pages);

private:
    explicit CHistoryStore(std::string path);
    bool Connect();
    HistoryWrite WriteLocked(const std::vector<CHistoryResult>& rows, int waitMilliseconds);

    const std::string m_path;
    std::mutex m_writeLock;  // the writing connection, one thread at a time
    sqlite3* m_write = nullptr;
    std::mutex m_readLock;
    sqlite3* m_read = nullptr;
};
