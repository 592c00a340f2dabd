#pragma once
// The alert rules: what of a pass's outcomes is told, and when. They stand in front of every
// channel (the notifier applies them, Notifier.h), so the mail, the box, the tray and every
// channel added later follow them alike. Every rule is off by default, and with all of them
// off the notifier tells exactly what it always has.
//
//   tell a change once  a target is told when it goes down (and, with back-up notices, when it
//                       answers again), not at every pass between; reminders after so many
//                       minutes, at most so many times
//   summary             more than N targets newly told in one pass: one notice listing them
//   parents             a child down in the same pass as its parent is listed in the parent's
//                       notice, not told on its own
//   maintenance         inside a window nothing is told (only the day's log is written); what is
//                       still down when it ends is told at the first pass that ends after it
//   flapping            a target that changed state at least 4 times in its last 10 passes is
//                       told once that it is unstable, then nothing of it until it kept one state
//                       for 5 passes
// Portable.
#include "notify/Notice.h"
#include "notify/ResultLog.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// ---- Maintenance windows ("Options" "Maintenance") ----

// One window: the days it starts on (bit 0 Sunday … bit 6 Saturday) and its minutes of the
// day, start inclusive, end exclusive. An end at or before the start crosses midnight; it
// belongs to the day it starts. 24:00 is 1440.
struct CMaintenanceWindow {
    unsigned days = 0;
    int start = 0;
    int end = 0;
};
// A stored text longer than this, or with more entries, is no list of windows someone wrote.
constexpr size_t kMaxMaintenanceBytes = 2048;
constexpr size_t kMaxMaintenanceEntries = 32;

// What a text gave: the windows that could be read, and a line (code page 932) for each entry
// that could not, or for the whole text when it is beyond the bounds (then no window at all).
struct CMaintenanceRead {
    std::vector<CMaintenanceWindow> windows;
    std::vector<std::string> problems;
};
// Entries separated by ";", each "<days> HH:MM-HH:MM": days any of 日月火水木金土, or 毎日;
// blanks (ASCII or full-width) around the parts are allowed. Empty entries are skipped.
CMaintenanceRead ReadMaintenance(const std::string& text);

// The day of the week of a date: 0 Sunday … 6 Saturday.
int Weekday(int year, int month, int day);
// The end (minutes of the day, 1..1440) of the window `now` lies in, the latest of them when
// windows overlap; none outside every window.
std::optional<int> MaintenanceEnd(const std::vector<CMaintenanceWindow>& windows,
                                  const LocalTime& now);
// "HH:MM" of minutes of the day.
std::string ClockText(int minutes);

// ---- The rules as a pass reads them ----

struct CAlertSettings {
    bool notifyOnChange = false;  // "NotifyOnChange"
    bool recoveryNotice = false;  // "RecoveryNotice"
    uint32_t remindMinutes = 0;   // "RemindMinutes", 0 never
    uint32_t remindTimes = 3;     // "RemindTimes"
    uint32_t summaryAbove = 0;    // "SummaryAbove", 0 off; 1 counts as 2
    bool flapHold = false;        // "FlapHold"
    // Parents.txt as read against the list: child target line → parent target line.
    std::map<std::string, std::string> parents;
    // "Maintenance" as read: the windows that could be read.
    std::vector<CMaintenanceWindow> maintenance;

    // Any rule on: the pass's outcomes then wait for its end.
    bool Any() const {
        return notifyOnChange || summaryAbove != 0 || flapHold || !parents.empty() ||
               !maintenance.empty();
    }
    // What is kept between passes and runs (the state file).
    bool KeepsState() const { return notifyOnChange || flapHold; }
};

// Flapping: changes within the last kFlapPasses results, and the passes of one state that end
// the hold.
constexpr uint32_t kFlapPasses = 10;
constexpr uint32_t kFlapChanges = 4;
constexpr uint32_t kSteadyPasses = 5;

// What the rules keep of one target between passes.
struct CTargetAlert {
    std::optional<int64_t> downSince;  // UTC seconds of the pass that first found it down
    bool told = false;                 // its going down was told, and no back-up since
    uint32_t reminders = 0;            // reminders sent since it was told
    uint32_t results = 0;              // results in `history`, at most kFlapPasses
    uint32_t history = 0;              // bit 0 the newest result; 1 = down
    bool unstable = false;             // told as unstable; held until steady again
};
using CAlertState = std::map<std::string, CTargetAlert>;

// One target's outcome in a pass as the notifier held it back: the notice of its attempts
// (kDown or kAnswered) and the worker's own back-up notice, if it made one.
struct CPassRecord {
    CNotice outcome;
    std::optional<CNotice> backUp;
};

// The changes of state among a target's recorded results.
uint32_t StateChanges(const CTargetAlert& alert);

// What is told of a pass's records (list order), and the state after it. `now` is the pass's
// end (UTC seconds); `quiet`: a maintenance window is on, so nothing is told and nothing is
// marked told. The notices come in list order; a summary stands where its first target would.
std::vector<CNotice> DecidePass(const CAlertSettings& settings, CAlertState& state,
                                const std::vector<CPassRecord>& records, int64_t now, bool quiet);
