/*
 * Keeps check results in an SQLite database through two connections, one for writing and one for
 * reading, each under its own mutex. Open tests the file, moves a bad one aside and sets up the
 * schema before either connection is used. Write then adds a batch in one transaction, in which
 * samples, day counts, outages and each target's present state change together. RemoveBefore takes
 * old samples away in short transactions and the summaries after them. The reading methods answer
 * from the samples and from those summaries, and in WAL mode they need not wait for a write in
 * progress.
 */
#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>
#include <unordered_map>

namespace {

// Day numbers in the daily table are Unix seconds divided by this, so a day begins at midnight
// UTC: second 200000 falls in day 2.
constexpr int64_t kSecondsPerDay = 86400;
// Old results go an hour at a time: each such transaction is short for a pass waiting on it.
constexpr int64_t kRemovalStep = 3600;
constexpr char kHeader[] = "SQLite format 3";  // and its NUL: the first 16 bytes
// The header at the start of a database file. It covers all the fields LooksWhole reads, the last
// of them four bytes at 92.
constexpr size_t kHeaderSize = 100;
// Must equal the format value kSchema inserts. If only one of them changes, Prepare refuses even a
// new database and Open moves it aside.
constexpr int kFormat = 1;

// Run at every open, so each statement must do nothing when its object is already there. A table
// that exists keeps its columns, whatever is edited here. The last_ and since columns of target
// repeat its newest result, so that Statuses need not search the samples; sample_by_target holds
// up as well, so counting a target's share needs only the index.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS target(id INTEGER PRIMARY KEY, line TEXT NOT NULL,"
    " kind TEXT NOT NULL, last_at INTEGER, last_up INTEGER, last_ms INTEGER, since INTEGER,"
    " UNIQUE(line, kind));"
    "CREATE TABLE IF NOT EXISTS cause(id INTEGER PRIMARY KEY, words TEXT NOT NULL UNIQUE);"
    // In time order: a pass appends at the end, old results go from the front.
    "CREATE TABLE IF NOT EXISTS sample(at INTEGER NOT NULL, target INTEGER NOT NULL,"
    " seq INTEGER NOT NULL, up INTEGER NOT NULL, ms INTEGER, cause INTEGER,"
    " PRIMARY KEY(at, target, seq)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS sample_by_target ON sample(target, at, up, ms, cause);"
    "CREATE TABLE IF NOT EXISTS daily(target INTEGER NOT NULL, day INTEGER NOT NULL,"
    " ups INTEGER NOT NULL, total INTEGER NOT NULL, PRIMARY KEY(target, day)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS outage(id INTEGER PRIMARY KEY, target INTEGER NOT NULL,"
    " from_at INTEGER NOT NULL, to_at INTEGER, cause INTEGER);"
    "CREATE INDEX IF NOT EXISTS outage_by_target ON outage(target, from_at);"
    "CREATE VIEW IF NOT EXISTS result AS SELECT s.at AS at, t.line AS target, t.kind AS kind,"
    " s.up AS up, s.ms AS ms, c.words AS cause FROM sample AS s"
    " JOIN target AS t ON t.id = s.target LEFT JOIN cause AS c ON c.id = s.cause;"
    "INSERT OR IGNORE INTO meta(key, value) VALUES('format', 1);";

// A prepared statement, finalized when it goes.
class CStatement {
public:
    // Failed SQL leaves the statement null and its code in m_rc, so Ready is asked before the
    // first Step.
    CStatement(sqlite3* db, const char* sql) {
        m_rc = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr);
    }
    ~CStatement() { sqlite3_finalize(m_statement); }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;
    bool Ready() const { return m_statement != nullptr; }
    int PrepareCode() const { return m_rc; }
    // Parameters count from 1, while the column readers below count from 0. Returning the
    // statement lets calls be chained.
    CStatement& Bind(int at, int64_t value) {
        sqlite3_bind_int64(m_statement, at, value);
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go before Step runs.
    CStatement& Bind(int at, const std::string& value) {
        sqlite3_bind_text(m_statement, at, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    // An empty optional is stored as NULL, which keeps "no time" apart from a time of 0.
    CStatement& Bind(int at, const std::optional<int64_t>& value) {
        if (value)
            sqlite3_bind_int64(m_statement, at, *value);
        else
            sqlite3_bind_null(m_statement, at);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return sqlite3_step(m_statement); }
    // A statement that has been stepped must be reset before it takes new values. Clearing the
    // bindings too keeps one row's values out of the next.
    void Reset() {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    bool IsNull(int column) const {
        return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
    }
    int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    double Real(int column) const { return sqlite3_column_double(m_statement, column); }
    // SQLite reads NULL as the integer 0, so the type is asked first.
    std::optional<int64_t> MaybeInt(int column) const {
        if (IsNull(column)) return std::nullopt;
        return Int(column);
    }
    std::string Text(int column) const {
        // The text is fetched before its length: sqlite3_column_bytes then counts the bytes of
        // this UTF-8 form. A NULL column gives an empty string.
        const unsigned char* text = sqlite3_column_text(m_statement, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<size_t>(sqlite3_column_bytes(m_statement, column)))
                    : std::string();
    }

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_rc = SQLITE_OK;
};

HistoryWrite WriteOutcome(int rc) {
    // The low byte is the primary code, so an extended code falls in with its family: 517 & 0xFF
    // is 5, SQLITE_BUSY.
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return HistoryWrite::kWritten;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return HistoryWrite::kBusy;
    case SQLITE_FULL:
        return HistoryWrite::kFull;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return HistoryWrite::kBroken;
    default:
        return HistoryWrite::kFailed;
    }
}

// When code is given it receives the result on success as well as on failure.
bool Execute(sqlite3* db, const char* sql, int* code = nullptr) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (code) *code = rc;
    return rc == SQLITE_OK;
}

// Reads a number stored high byte first: 0x10 0x00 gives 4096. The caller makes sure that at +
// count lies within bytes, and count is at most 4.
uint32_t BigEndian(const std::string& bytes, size_t at, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Whether what lies at `path` is, as far as its head and size tell, a database SQLite can
// read whole; nothing there is fine too (a new one is made).
bool LooksWhole(IHistoryFiles& files, const std::string& path) {
    const IHistoryFiles::CFound found = files.Look(path);
    if (found.what == IHistoryFiles::What::kNothing) return true;
    if (found.what == IHistoryFiles::What::kFolder) return false;
    if (found.size < kHeaderSize) return false;  // empty, or cut short before its header ends
    const std::optional<std::string> head = files.ReadHead(path, kHeaderSize);
    if (!head || head->size() < kHeaderSize) return false;
    // sizeof counts the closing NUL, so all 16 bytes are compared.
    if (head->compare(0, sizeof kHeader, std::string(kHeader, sizeof kHeader)) != 0) return false;
    uint32_t pageSize = BigEndian(*head, 16, 2);
    // 65536 does not fit in the two-byte field, so the format writes it as 1.
    if (pageSize == 1) pageSize = 65536;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 5000 & 4999
    // is not.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return false;
    // With results still in the write-ahead log the file itself may be short of its count
    // until the log is folded back; SQLite reads both. Without one, a file shorter than the
    // pages its header counts was cut short.
    const IHistoryFiles::CFound log = files.Look(path + "-wal");
    const bool logHolds = log.what == IHistoryFiles::What::kFile && log.size > 0;
    const uint32_t pages = BigEndian(*head, 28, 4);
    // The page count holds only if the change counter at 24 equals the copy at 92 made when the
    // count was written. When they differ the count may be stale, and the size test is left out.
    const bool countValid = pages != 0 && BigEndian(*head, 24, 4) == BigEndian(*head, 92, 4);
    // Ten pages of 4096 bytes need at least 40960. The product is made in 64 bits, since a large
    // database passes 4 GB; a longer file is accepted.
    if (!logHolds && countValid && found.size < static_cast<uint64_t>(pages) * pageSize)
        return false;
    return true;
}

std::string BadName(const std::string& path, int64_t now) {
    // The stamp is in UTC and has no colons, which Windows does not allow in file names. tm_year
    // counts from 1900 and tm_mon from 0, hence the additions.
    const time_t moment = static_cast<time_t>(now);
    std::tm utc{};
#ifdef _WIN32
    // Microsoft's gmtime_s takes the result first, gmtime_r the time first.
    gmtime_s(&utc, &moment);
#else
    gmtime_r(&moment, &utc);
#endif
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02d", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return path + ".bad-" + stamp;
}

// Moves the bad database and its journal files aside under one name; a log of the bad file
// must never be read into the new one.
bool MoveBadAside(IHistoryFiles& files, const std::string& path, int64_t now,
                  std::string* movedTo) {
    // Two bad files in one second would get the same name, so the later ones try -1, -2 and so on
    // up to -99.
    std::string bad = BadName(path, now);
    for (int again = 1; files.Look(bad).what != IHistoryFiles::What::kNothing && again < 100;
         ++again)
        bad = BadName(path, now) + "-" + std::to_string(again);
    // The database goes first: if it cannot be moved, its journals stay with it and the pair is
    // not split.
    if (!files.Move(path, bad)) return false;
    // Each journal keeps its suffix after the new name, because SQLite finds a log by the name of
    // its database.
    for (const char* journal : {"-wal", "-shm", "-journal"}) {
        if (files.Look(path + journal).what != IHistoryFiles::What::kNothing)
            files.Move(path + journal, bad + journal);
    }
    // Set only when the database has really moved; callers may pass null.
    if (movedTo) *movedTo = bad;
    return true;
}

sqlite3* OpenConnection(const std::string& path, int* code) {
    sqlite3* db = nullptr;
    *code = sqlite3_open_v2(path.c_str(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr);
    // SQLite may hand back a connection even when opening failed, and it still has to be closed.
    if (*code != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // Only primary codes come back from Step, which lets WriteLocked compare its result with
    // SQLITE_CONSTRAINT directly.
    sqlite3_extended_result_codes(db, 0);
    // A default wait of one second for locks; WriteLocked and RemoveBefore set their own on the
    // writing connection.
    sqlite3_busy_timeout(db, 1000);
    return db;
}

// WAL mode, the schema, and a database of our format; the code of what failed.
int Prepare(sqlite3* db) {
    int rc = SQLITE_OK;
    {
        CStatement mode(db, "PRAGMA journal_mode=WAL");
        if (!mode.Ready()) return mode.PrepareCode();
        rc = mode.Step();
        if (rc != SQLITE_ROW) return rc;
        if (mode.Text(0) != "wal") return SQLITE_CANTOPEN;
    }
    // In WAL mode this setting can lose the latest commits at a power cut but does not damage the
    // database. It belongs to the connection, not to the file.
    if (!Execute(db, "PRAGMA synchronous=NORMAL", &rc)) return rc;
    // IMMEDIATE takes the write lock at once, so two programs that open a new database together
    // set it up one after the other.
    if (!Execute(db, "BEGIN IMMEDIATE", &rc)) return rc;
    if (!Execute(db, kSchema, &rc)) {
        Execute(db, "ROLLBACK");
        return rc;
    }
    // A commit that fails may leave the transaction open, so it is ended here.
    if (!Execute(db, "COMMIT", &rc)) {
        Execute(db, "ROLLBACK");
        return rc;
    }
    CStatement format(db, "SELECT value FROM meta WHERE key = 'format'");
    if (!format.Ready()) return format.PrepareCode();
    rc = format.Step();
    if (rc != SQLITE_ROW) return rc;
    // Another format number is reported like a file that is no database, which makes Open move it
    // aside and start anew.
    return format.Int(0) == kFormat ? SQLITE_OK : SQLITE_NOTADB;
}

}  // namespace

bool CHistoryStore::MoveAside(const std::string& path, IHistoryFiles& files, int64_t now,
                              std::string* movedTo) {
    return MoveBadAside(files, path, now, movedTo);
}

CHistoryStore::CHistoryStore(std::string path) : m_path(std::move(path)) {}

CHistoryStore::~CHistoryStore() {
    // Closing works only once all statements of a connection are finalized; here they are locals
    // of the methods and are gone by now.
    sqlite3_close(m_read);
    sqlite3_close(m_write);
}

std::unique_ptr<CHistoryStore> CHistoryStore::Open(const std::string& path, IHistoryFiles& files,
                                                   int64_t now, std::string* movedTo) {
    // A bad file is moved aside in the first round and the second makes a new one. If that fails
    // as well, there is no store.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!LooksWhole(files, path)) {
            if (!MoveBadAside(files, path, now, movedTo)) return nullptr;
            continue;
        }
        std::unique_ptr<CHistoryStore> store(new CHistoryStore(path));
        int rc = SQLITE_OK;
        store->m_write = OpenConnection(path, &rc);
        if (store->m_write) rc = Prepare(store->m_write);
        if (store->m_write && rc == SQLITE_OK) {
            // Opened after Prepare, so that the reader finds the file already in WAL mode with its
            // tables in place.
            store->m_read = OpenConnection(path, &rc);
            if (store->m_read) return store;
        }
        const int primary = rc & 0xFF;
        store.reset();  // closed, so that the file may be moved
        // Only these two codes speak of the file's content. After others, such as a lock or a
        // missing permission, a good history may lie there and must stay where it is.
        if (primary != SQLITE_NOTADB && primary != SQLITE_CORRUPT) return nullptr;
        if (!MoveBadAside(files, path, now, movedTo)) return nullptr;
    }
    return nullptr;
}

HistoryWrite CHistoryStore::Write(const std::vector<CHistoryResult>& rows, int waitMilliseconds) {
    std::lock_guard<std::mutex> lock(m_writeLock);
    if (rows.empty()) return HistoryWrite::kWritten;
    // By the time this returns, the statements inside are finalized and only the transaction may
    // still be open.
    const HistoryWrite outcome = WriteLocked(rows, waitMilliseconds);
    // Autocommit is on when BEGIN failed or SQLite has already rolled back by itself; there is
    // nothing to undo then. Since no part of a failed batch remains, the same rows can be written
    // again without counting twice.
    if (outcome != HistoryWrite::kWritten && !sqlite3_get_autocommit(m_write))
        Execute(m_write, "ROLLBACK");
    return outcome;
}

// Runs under m_writeLock, taken by Write. Each early return leaves the transaction open for Write
// to roll back.
HistoryWrite CHistoryStore::WriteLocked(const std::vector<CHistoryResult>& rows,
                                        int waitMilliseconds) {
    sqlite3* const db = m_write;
    sqlite3_busy_timeout(db, waitMilliseconds);
    int rc = SQLITE_OK;
    // The wait for another writer happens here, before the first row, and not halfway through the
    // batch.
    if (!Execute(db, "BEGIN IMMEDIATE", &rc)) return WriteOutcome(rc);
    // An existing target keeps its id. Line and kind together make a target, so one line checked
    // in two ways has two rows.
    CStatement addTarget(db,
                         "INSERT INTO target(line, kind) VALUES(?1, ?2) "
                         "ON CONFLICT(line, kind) DO NOTHING");
    CStatement findTarget(db,
                          "SELECT id, last_at, last_up, since FROM target "
                          "WHERE line = ?1 AND kind = ?2");
    CStatement addCause(db, "INSERT INTO cause(words) VALUES(?1) ON CONFLICT(words) DO NOTHING");
    CStatement findCause(db, "SELECT id FROM cause WHERE words = ?1");
    CStatement addSample(db,
                         "INSERT INTO sample(at, target, seq, up, ms, cause) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    // With no sample the maximum is NULL and becomes -1, giving 0; with 0 and 1 present the next
    // is 2.
    CStatement nextSeq(db,
                       "SELECT coalesce(max(seq), -1) + 1 FROM sample "
                       "WHERE at = ?1 AND target = ?2");
    // The first result of a day makes the row with a total of 1, later ones add to it: up, down,
    // up ends as ups 2, total 3.
    CStatement count(db,
                     "INSERT INTO daily(target, day, ups, total) VALUES(?1, ?2, ?3, 1) "
                     "ON CONFLICT(target, day) DO UPDATE SET ups = ups + excluded.ups, "
                     "total = total + 1");
    CStatement openOutage(db, "INSERT INTO outage(target, from_at, cause) VALUES(?1, ?2, ?3)");
    CStatement closeOutage(db, "UPDATE outage SET to_at = ?2 WHERE target = ?1 AND to_at IS NULL");
    CStatement setState(db,
                        "UPDATE target SET last_at = ?2, last_up = ?3, last_ms = ?4, since = ?5 "
                        "WHERE id = ?1");
    // One statement that cannot be prepared ends the batch before anything is written.
    for (CStatement* statement : {&addTarget, &findTarget, &addCause, &findCause, &addSample,
                                  &nextSeq, &count, &openOutage, &closeOutage, &setState})
        if (!statement->Ready()) return WriteOutcome(statement->PrepareCode());

    const auto step = [&rc](CStatement& statement) {
        rc = statement.Step();
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    };
    // Spares a lookup when many rows share a cause. It lasts for this batch only, so no id from a
    // rolled back insert is used later.
    std::unordered_map<std::string, int64_t> causes;
    for (const CHistoryResult& row : rows) {
        addTarget.Reset();
        addTarget.Bind(1, row.target).Bind(2, row.kind);
        if (!step(addTarget)) return WriteOutcome(rc);
        findTarget.Reset();
        findTarget.Bind(1, row.target).Bind(2, row.kind);
        if (findTarget.Step() != SQLITE_ROW) return WriteOutcome(rc = SQLITE_ERROR);
        const int64_t target = findTarget.Int(0);
        // None for a target just added, as only its line and kind are filled. lastUp and since
        // then read as false and 0 and mean nothing, so the code below asks lastAt first.
        const std::optional<int64_t> lastAt = findTarget.MaybeInt(1);
        const bool lastUp = findTarget.Int(2) != 0;
        const int64_t since = findTarget.Int(3);
        // The values were copied out above, since a reset ends the row.
        findTarget.Reset();

        std::optional<int64_t> cause;
        if (row.cause) {
            const auto known = causes.find(*row.cause);
            if (known != causes.end()) {
                cause = known->second;
            } else {
                addCause.Reset();
                addCause.Bind(1, *row.cause);
                if (!step(addCause)) return WriteOutcome(rc);
                findCause.Reset();
                findCause.Bind(1, *row.cause);
                if (findCause.Step() != SQLITE_ROW) return WriteOutcome(SQLITE_ERROR);
                cause = findCause.Int(0);
                findCause.Reset();
                causes.emplace(*row.cause, *cause);
            }
        }

        addSample.Reset();
        // Number 0 is tried without asking, so the usual single result per second costs no extra
        // query.
        addSample.Bind(1, row.at).Bind(2, target).Bind(3, int64_t{0}).Bind(4, int64_t{row.up});
        addSample.Bind(5, row.ms).Bind(6, cause);
        rc = addSample.Step();
        // A constraint failure undoes only the one insert; the transaction and the rows before it
        // stand, so a second try can follow.
        if (rc == SQLITE_CONSTRAINT) {
            // The same target twice in one second (listed twice, a manual check beside a
            // pass): the next number, so that no result is lost.
            nextSeq.Reset();
            nextSeq.Bind(1, row.at).Bind(2, target);
            if (nextSeq.Step() != SQLITE_ROW) return WriteOutcome(SQLITE_ERROR);
            const int64_t seq = nextSeq.Int(0);
            nextSeq.Reset();
            addSample.Reset();
            addSample.Bind(1, row.at).Bind(2, target).Bind(3, seq).Bind(4, int64_t{row.up});
            addSample.Bind(5, row.ms).Bind(6, cause);
            rc = addSample.Step();
        }
        if (rc != SQLITE_DONE) return WriteOutcome(rc);

        count.Reset();
        // Counted before the test of age below, so a late result still enters the share of its own
        // day.
        count.Bind(1, target).Bind(2, row.at / kSecondsPerDay).Bind(3, int64_t{row.up});
        if (!step(count)) return WriteOutcome(rc);

        // The present state follows the newest result; an older one written late (a queue
        // that waited for another writer) is kept, but changes no state.
        if (lastAt && row.at < *lastAt) continue;
        // Take down at 100, down at 160 and up at 220 for a new target. The first opens an outage
        // from 100, the second changes only the last result, and the third closes the outage at
        // 220 and sets since to 220.
        const bool changed = !lastAt || lastUp != row.up;
        if (changed && !row.up) {
            openOutage.Reset();
            openOutage.Bind(1, target).Bind(2, row.at).Bind(3, cause);
            if (!step(openOutage)) return WriteOutcome(rc);
        } else if (changed && lastAt) {
            closeOutage.Reset();
            closeOutage.Bind(1, target).Bind(2, row.at);
            if (!step(closeOutage)) return WriteOutcome(rc);
        }
        setState.Reset();
        setState.Bind(1, target).Bind(2, row.at).Bind(3, int64_t{row.up}).Bind(4, row.ms);
        // since moves only when the state changes; otherwise the old value is written back.
        setState.Bind(5, changed ? row.at : since);
        if (!step(setState)) return WriteOutcome(rc);
    }
    if (!Execute(db, "COMMIT", &rc)) return WriteOutcome(rc);
    return HistoryWrite::kWritten;
}

bool CHistoryStore::RemoveBefore(int64_t cutoff, int64_t now, const std::function<bool()>& stop) {
    // Each round is one transaction under a lock of its own, so a waiting Write can come in
    // between. On false, the rounds already committed stay removed and a later call goes on from
    // there.
    for (;;) {
        if (stop && stop()) return false;
        std::lock_guard<std::mutex> lock(m_writeLock);
        sqlite3_busy_timeout(m_write, 1000);
        if (!Execute(m_write, "BEGIN IMMEDIATE")) return false;
        bool more = false;
        bool fine = true;
        {
            CStatement oldest(m_write, "SELECT min(at) FROM sample");
            fine = oldest.Ready() && oldest.Step() == SQLITE_ROW;
            // An empty table gives a NULL minimum, which means there is nothing left to remove.
            if (fine && !oldest.IsNull(0) && oldest.Int(0) < cutoff) {
                more = true;
                // With the oldest at 10000 and a cutoff of 20000 this round removes what is before
                // 13600. The cutoff caps the last round, and a sample exactly at the cutoff stays.
                const int64_t end = std::min(oldest.Int(0) + kRemovalStep, cutoff);
                CStatement remove(m_write, "DELETE FROM sample WHERE at < ?1");
                fine = remove.Ready();
                if (fine) {
                    remove.Bind(1, end);
                    fine = remove.Step() == SQLITE_DONE;
                }
            }
        }
        // The summaries go only in the round that finds no old samples left, and removed_at is
        // written with them, so the mark stands for a finished removal.
        if (fine && !more) {
            CStatement days(m_write, "DELETE FROM daily WHERE day < ?1");
            // An outage still open is kept, however long ago it began.
            CStatement outages(m_write,
                               "DELETE FROM outage WHERE to_at IS NOT NULL AND to_at < ?1");
            CStatement targets(m_write, "DELETE FROM target WHERE last_at < ?1");
            CStatement mark(m_write,
                            "INSERT INTO meta(key, value) VALUES('removed_at', ?1) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
            fine = days.Ready() && outages.Ready() && targets.Ready() && mark.Ready();
            if (fine) {
                // The cutoff's own day stays because part of it is still kept: a cutoff of 200000
                // removes days 0 and 1 and leaves day 2.
                days.Bind(1, cutoff / kSecondsPerDay);
                outages.Bind(1, cutoff);
                targets.Bind(1, cutoff);
                mark.Bind(1, now);
                fine = days.Step() == SQLITE_DONE && outages.Step() == SQLITE_DONE &&
                       targets.Step() == SQLITE_DONE && mark.Step() == SQLITE_DONE;
            }
        }
        if (!fine || !Execute(m_write, "COMMIT")) {
            Execute(m_write, "ROLLBACK");
            return false;
        }
        // More samples may remain after a removing round, so the loop looks again.
        if (!more) return true;
    }
}

uint32_t CHistoryStore::PageCount() {
    std::lock_guard<std::mutex> lock(m_writeLock);
    CStatement count(m_write, "PRAGMA page_count");
    // 0 stands for a count that could not be read.
    return count.Ready() && count.Step() == SQLITE_ROW ? static_cast<uint32_t>(count.Int(0)) : 0;
}

void CHistoryStore::SetMostPages(uint32_t pages) {
    std::lock_guard<std::mutex> lock(m_writeLock);
    CStatement bound(m_write, ("PRAGMA max_page_count=" + std::to_string(pages)).c_str());
    if (bound.Ready()) bound.Step();
}

std::optional<int64_t> CHistoryStore::LastRemoval() {
    std::lock_guard<std::mutex> lock(m_readLock);
    CStatement mark(m_read, "SELECT value FROM meta WHERE key = 'removed_at'");
    // None until a RemoveBefore has run to its end; afterwards the time that call was given as
    // now.
    if (!mark.Ready() || mark.Step() != SQLITE_ROW) return std::nullopt;
    return mark.Int(0);
}

std::vector<CTargetStatus> CHistoryStore::Statuses(int64_t now) {
    std::lock_guard<std::mutex> lock(m_readLock);
    std::vector<CTargetStatus> statuses;
    // One snapshot for all of it.
    if (!Execute(m_read, "BEGIN")) return statuses;
    {
        CStatement targets(m_read,
                           "SELECT id, line, kind, last_up, since, last_at, last_ms FROM target "
                           "WHERE last_at IS NOT NULL ORDER BY id");
        // total() gives 0 when no row matches, where sum() would give NULL.
        CStatement recent(m_read,
                          "SELECT count(*), total(up) FROM sample "
                          "WHERE target = ?1 AND at >= ?2 AND at <= ?3");
        CStatement days(m_read,
                        "SELECT total(total), total(ups) FROM daily "
                        "WHERE target = ?1 AND day >= ?2 AND day <= ?3");
        if (targets.Ready() && recent.Ready() && days.Ready()) {
            // The share of up results in [now - span, now]: the results themselves for the
            // first part day, the day's counts for the whole days after it.
            const auto share = [&](int64_t target, int64_t span) -> std::optional<double> {
                const int64_t from = now - span;
                // Rounded up to the first midnight within the span. With now 1000000 and seven
                // days, from is 395200 and the first whole day is 5, starting at 432000: samples
                // cover 395200 to 431999 and the day counts cover days 5 to 11.
                const int64_t firstWholeDay = (from + kSecondsPerDay - 1) / kSecondsPerDay;
                // A span of one day is counted from samples alone; edge then lies past now and the
                // day counts are skipped. In longer spans edge parts the two sources, so no result
                // is counted twice.
                const int64_t edge = span <= kSecondsPerDay
                                         ? now + 1
                                         : std::min(now + 1, firstWholeDay * kSecondsPerDay);
                double total = 0, ups = 0;
                recent.Reset();
                recent.Bind(1, target).Bind(2, from).Bind(3, edge - 1);
                if (recent.Step() == SQLITE_ROW) {
                    total += recent.Real(0);
                    ups += recent.Real(1);
                }
                recent.Reset();
                if (edge <= now) {
                    days.Reset();
                    days.Bind(1, target).Bind(2, firstWholeDay).Bind(3, now / kSecondsPerDay);
                    if (days.Step() == SQLITE_ROW) {
                        total += days.Real(0);
                        ups += days.Real(1);
                    }
                    days.Reset();
                }
                // No result in the span gives none, which also avoids a division by zero.
                if (total <= 0) return std::nullopt;
                return ups / total;
            };
            while (targets.Step() == SQLITE_ROW) {
                CTargetStatus status;
                const int64_t id = targets.Int(0);
                status.target = targets.Text(1);
                status.kind = targets.Text(2);
                status.up = targets.Int(3) != 0;
                status.since = targets.Int(4);
                status.lastCheck = targets.Int(5);
                status.lastMs = targets.MaybeInt(6);
                status.uptime24h = share(id, kSecondsPerDay);
                status.uptime7d = share(id, 7 * kSecondsPerDay);
                status.uptime30d = share(id, 30 * kSecondsPerDay);
                statuses.push_back(std::move(status));
            }
        }
    }
    // Ends the snapshot once the statements above are finalized. Left open, it would show later
    // reads old data and hold back the folding of the log into the database.
    Execute(m_read, "COMMIT");
    return statuses;
}

namespace {

// ResultOf reads columns 0 to 5 by position and ForEachResult reads the target id from 6, so the
// order is fixed. The cause is a LEFT JOIN because results that were up have none and would drop
// out.
const char kResultColumns[] =
    "SELECT s.at, t.line, t.kind, s.up, s.ms, c.words, s.target FROM sample AS s "
    "JOIN target AS t ON t.id = s.target LEFT JOIN cause AS c ON c.id = s.cause ";

// The statement must stand on a row selected with kResultColumns.
CHistoryResult ResultOf(const CStatement& row) {
    CHistoryResult result;
    result.at = row.Int(0);
    result.target = row.Text(1);
    result.kind = row.Text(2);
    result.up = row.Int(3) != 0;
    result.ms = row.MaybeInt(4);
    if (!row.IsNull(5)) result.cause = row.Text(5);
    return result;
}

}  // namespace

std::vector<CHistoryResult> CHistoryStore::Results(const std::string& target, int64_t from,
                                                   int64_t to) {
    std::vector<CHistoryResult> results;
    // A list of one target takes the indexed path in ForEachResult, whose order it keeps.
    ForEachResult({target}, from, to,
                  [&results](const CHistoryResult& result) { results.push_back(result); });
    return results;
}

void CHistoryStore::ForEachResult(const std::vector<std::string>& targets, int64_t from, int64_t to,
                                  const std::function<void(const CHistoryResult&)>& take) {
    // Held while take runs, so take must not call a reading method of this store: the mutex is not
    // recursive and the thread would wait for itself.
    std::lock_guard<std::mutex> lock(m_readLock);
    if (targets.size() == 1) {
        // One target: along its own index.
        CStatement rows(m_read, (std::string(kResultColumns) +
                                 "WHERE s.target IN (SELECT id FROM target WHERE line = ?1) "
                                 "AND s.at >= ?2 AND s.at < ?3 ORDER BY s.at, s.seq")
                                    .c_str());
        if (!rows.Ready()) return;
        rows.Bind(1, targets.front()).Bind(2, from).Bind(3, to);
        while (rows.Step() == SQLITE_ROW) take(ResultOf(rows));
        return;
    }
    // All, or several: through the period in time order, the others passed over.
    const std::set<std::string> wanted(targets.begin(), targets.end());
    // Remembers for each id whether it is wanted, so the target's text is compared once and not
    // for every row.
    std::unordered_map<int64_t, bool> taken;  // by target id
    CStatement rows(m_read, (std::string(kResultColumns) +
                             "WHERE s.at >= ?1 AND s.at < ?2 ORDER BY s.at, s.target, s.seq")
                                .c_str());
    if (!rows.Ready()) return;
    rows.Bind(1, from).Bind(2, to);
    while (rows.Step() == SQLITE_ROW) {
        // An empty list of targets means no filter.
        if (!wanted.empty()) {
            const int64_t id = rows.Int(6);
            auto known = taken.find(id);
            if (known == taken.end())
                known = taken.emplace(id, wanted.count(rows.Text(1)) != 0).first;
            if (!known->second) continue;
        }
        take(ResultOf(rows));
    }
}

std::vector<COutage> CHistoryStore::Outages(const std::string& target, int64_t from, int64_t to) {
    std::lock_guard<std::mutex> lock(m_readLock);
    std::vector<COutage> outages;
    // The period is half open. For 100 to 200, an outage that ended at 100 or began at 200 is left
    // out, one from 50 to 101 is in, and one without an end counts if it began before 200. IN is
    // used because one line can have several ids, one for each kind.
    CStatement rows(m_read,
                    "SELECT o.from_at, o.to_at, c.words FROM outage AS o "
                    "LEFT JOIN cause AS c ON c.id = o.cause "
                    "WHERE o.target IN (SELECT id FROM target WHERE line = ?1) "
                    "AND o.from_at < ?3 AND (o.to_at IS NULL OR o.to_at > ?2) ORDER BY o.from_at");
    if (!rows.Ready()) return outages;
    rows.Bind(1, target).Bind(2, from).Bind(3, to);
    while (rows.Step() == SQLITE_ROW) {
        COutage outage;
        outage.from = rows.Int(0);
        outage.to = rows.MaybeInt(1);
        // An outage stored without a cause gives an empty string.
        outage.cause = rows.Text(2);
        outages.push_back(std::move(outage));
    }
    return outages;
}
