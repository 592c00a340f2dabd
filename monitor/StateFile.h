#pragma once
// The watching's state file WatchState.txt in the data folder: what is kept between runs, its
// format (portable, here) and the file itself (StateFile_win.cpp), read and replaced whole
// under one lock.
//
// Version 1 holds when the last pass ended, whether the program ended by its exit command and
// the targets reported down. Version 2 adds, per target, what the alert rules keep
// (notify/AlertRules.h): when it went down, whether that was told, the reminders sent and its
// recent results. A file is written as version 2 only while it holds such records, so that
// with the rules off the file is what it always was; an older program finds version 2 no file
// of its own and starts afresh.
#include "notify/AlertRules.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

// The state file in the data folder.
inline constexpr char kWatchStateFileName[] = "WatchState.txt";
// A state file longer than this is not read: it holds at most two lines per listed target
// (the list's own bounds: 16 MiB, 200,000 lines) and a few more.
constexpr size_t kMaxWatchStateBytes = 2u * 16u * 1024 * 1024 + 200000u * 64u + 4096u;

struct CWatchState {
    std::optional<int64_t> lastPassEnd;  // seconds since 1970 (UTC); none before the first pass
    bool endedByExit = true;             // false while the program runs, until its exit command
    std::set<std::string> down;          // target lines reported down and not back since
    CAlertState alerts;                  // the alert rules' records, by target line
};

// "TovrelWatchState 1" (or 2 with alert records), "end <seconds>" or "end -", "exit 0|1", one
// "down <line>" per target, in version 2 one "alert <since|-> <told> <reminders> <results>
// <history> <unstable> <line>" per record, then "." as the last line: a file cut short lacks
// it. Lines end with LF.
std::string FormatWatchState(const CWatchState& state);
// Version 1 or 2; nothing for anything not written so (cut short, garbage, too long, a line
// with a NUL, another version): such a file is not trusted but replaced.
std::optional<CWatchState> ParseWatchState(const std::string& bytes);

// The state file itself (Windows): read up to kMaxWatchStateBytes, anything untrusted read as
// nothing; written whole to a file beside it and renamed over it, so a reader sees the old
// state or the new one, never half of each.
std::optional<CWatchState> ReadWatchStateFile(const std::string& path);
bool WriteWatchStateFile(const std::string& path, const CWatchState& state);

// One state file and its one reader-writer at a time (Windows): each change reads the file,
// changes what it read and writes it back whole.
class CStateFile {
public:
    explicit CStateFile(std::string path) : m_path(std::move(path)) {}
    const std::string& Path() const { return m_path; }
    // The state as the file holds it; a missing or untrusted file reads as a fresh state.
    CWatchState Read();
    // Reads, lets `change` change it, writes it back. False when it could not be written.
    bool Update(const std::function<void(CWatchState&)>& change);

private:
    const std::string m_path;
    std::mutex m_lock;
};
