/*
 * Reads maintenance windows from a settings text and decides which notices one pass of results
 * gives rise to. ReadMaintenance turns each entry into a day mask with a start and an end minute,
 * and MaintenanceEnd tells when a given local time leaves the windows it lies in. DecidePass adds
 * each result to the target's entry in the caller's CAlertState, then holds back, merges or sums
 * up the notices. That state carries what was already told, so the same one has to come back at
 * the next pass. The quiet flag withholds every notice, but results are still recorded under it.
 * The time comes in as an argument throughout.
 */
#include "notify/AlertRules.h"

#include "notify/NoticeTexts.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// The days as a window names them, code page 932, Sunday first.
const char* const kDayNames[7] = {"日", "月", "火", "水", "木", "金", "土"};
const char kEveryDay[] = "毎日";
const char kWideBlank[] = "　";

// A remainder shorter than `part` compares unequal, so a cut-off character at the end is no match.
// `at` must not lie past the end of the text, or compare throws.
bool StartsAt(const std::string& text, size_t at, const char* part) {
    return text.compare(at, std::char_traits<char>::length(part), part) == 0;
}

// The text without the blanks (ASCII or full-width) at its ends.
std::string Trimmed(const std::string& text) {
    size_t from = 0, to = text.size();
    for (;;) {
        if (from < to && (text[from] == ' ' || text[from] == '\t')) {
            ++from;
        } else if (to - from >= 2 && StartsAt(text, from, kWideBlank)) {
            from += 2;
        } else {
            break;
        }
    }
    // The end never moves below `from`, so a text of blanks alone comes out empty.
    for (;;) {
        if (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) {
            --to;
        } else if (to - from >= 2 && text.compare(to - 2, 2, kWideBlank) == 0) {
            to -= 2;
        } else {
            break;
        }
    }
    return text.substr(from, to - from);
}

// "HH:MM" (one or two digits of hours, two of minutes) as minutes of the day; 24:00 only
// where `endAllowed`. Nothing for anything else.
std::optional<int> ReadClock(const std::string& text, bool endAllowed) {
    const size_t colon = text.find(':');
    // The colon's place fixes the length: "2:00" has it at 1 and 4 characters, "02:00" at 2 and 5.
    if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != colon && (text[i] < '0' || text[i] > '9')) return std::nullopt;
    // Only digits are left around the colon here, at most two on each side, so stoi can neither
    // throw nor overflow.
    const int hours = std::stoi(text.substr(0, colon));
    const int minutes = std::stoi(text.substr(colon + 1));
    if (minutes > 59) return std::nullopt;
    // 1440 is one past the day's last minute, which suits an end that is itself outside the
    // window. 24:30 falls through to the next check and is refused.
    if (hours == 24 && minutes == 0 && endAllowed) return 1440;
    if (hours > 23) return std::nullopt;
    return hours * 60 + minutes;
}

// The days part: 毎日, or day names each at most once. Nothing for anything else.
std::optional<unsigned> ReadDays(const std::string& text) {
    // Bit 0 is Sunday and bit 6 Saturday, as Weekday counts them; 月水金 gives bits 1, 3 and 5, which
    // is 0x2A.
    if (text == kEveryDay) return 0x7Fu;
    if (text.empty()) return std::nullopt;
    unsigned days = 0;
    for (size_t at = 0; at < text.size();) {
        bool found = false;
        for (unsigned day = 0; day < 7; ++day) {
            if (text.size() - at >= 2 && StartsAt(text, at, kDayNames[day])) {
                if (days & (1u << day)) return std::nullopt;
                days |= 1u << day;
                at += 2;
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    return days;
}

// The entry for a message: as typed, cut so that a long one does not fill the window.
std::string Quoted(const std::string& entry) {
    std::string shown;
    for (size_t at = 0; at < entry.size() && shown.size() < 40;) {
        const unsigned char b = static_cast<unsigned char>(entry[at]);
        // A lead byte of code page 932 takes its trail byte along, so the cut never splits a
        // character; the text shown can therefore reach 41 bytes.
        const size_t width = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
        // Control characters are left out, so that a tab or a line break cannot disturb the
        // message.
        if (b < 0x20) {
            ++at;
            continue;
        }
        shown += entry.substr(at, width);
        at += width;
    }
    if (shown.size() < entry.size()) shown += "…";
    return "「" + shown + "」";
}

std::optional<CMaintenanceWindow> ReadEntry(const std::string& entry) {
    // The days end at the first blank; the times follow it.
    size_t blank = std::string::npos;
    for (size_t at = 0; at < entry.size(); ++at) {
        if (entry[at] == ' ' || entry[at] == '\t' || StartsAt(entry, at, kWideBlank)) {
            blank = at;
            break;
        }
        const unsigned char b = static_cast<unsigned char>(entry[at]);
        // Without this step a trail byte could be taken for the first byte of a full-width blank,
        // and the days would end in the middle of a character.
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ++at;  // a trail byte
    }
    if (blank == std::string::npos) return std::nullopt;
    const std::optional<unsigned> days = ReadDays(entry.substr(0, blank));
    const std::string times = Trimmed(entry.substr(blank));
    const size_t dash = times.find('-');
    if (!days || dash == std::string::npos) return std::nullopt;
    const std::optional<int> start = ReadClock(Trimmed(times.substr(0, dash)), false);
    const std::optional<int> end = ReadClock(Trimmed(times.substr(dash + 1)), true);
    // Equal times are refused because MaintenanceEnd reads an end at or before the start as
    // crossing midnight, which would make the window a whole day long. A whole day is written
    // 00:00-24:00.
    if (!start || !end || *start == *end) return std::nullopt;
    return CMaintenanceWindow{*days, *start, *end};
}

bool Down(const CNotice& notice) { return notice.kind == NoticeKind::kDown; }

// The newest result first: 1 down.
void Record(CTargetAlert& alert, bool down) {
    // Bits older than kFlapPasses passes fall off at the mask. `results` stops at the same number
    // and tells how many of the bits are real.
    alert.history = ((alert.history << 1) | (down ? 1u : 0u)) & ((1u << kFlapPasses) - 1);
    alert.results = std::min(alert.results + 1, kFlapPasses);
}

// The newest `passes` results are all one state.
bool Steady(const CTargetAlert& alert, uint32_t passes) {
    // Bits not yet filled read as up, so a short history must not count as steady.
    if (alert.results < passes) return false;
    const uint32_t mask = (1u << passes) - 1;
    const uint32_t last = alert.history & mask;
    return last == 0 || last == mask;
}

}  // namespace

// A text that is too long, holds a NUL or has too many entries yields no windows at all. Otherwise
// each unreadable entry adds one problem and the readable ones are still kept. An empty text gives
// neither windows nor problems.
CMaintenanceRead ReadMaintenance(const std::string& text) {
    CMaintenanceRead read;
    if (text.size() > kMaxMaintenanceBytes) {
        read.problems.push_back("メンテナンスの時間帯が長すぎます（" +
                                std::to_string(kMaxMaintenanceBytes) + "バイトまで）。");
        return read;
    }
    if (text.find('\0') != std::string::npos) {
        read.problems.push_back("メンテナンスの時間帯に使えない文字があります。");
        return read;
    }
    std::vector<std::string> entries;
    for (size_t start = 0;;) {
        const size_t semicolon = text.find(';', start);
        // For the last entry `semicolon` is npos, and substr cuts the huge length to what is left.
        // Splitting at a byte is sound here since no trail byte of code page 932 has the value of
        // a semicolon.
        const std::string entry = Trimmed(text.substr(start, semicolon - start));
        // Empty entries are dropped before the count, so a trailing or doubled semicolon does no
        // harm.
        if (!entry.empty()) entries.push_back(entry);
        if (semicolon == std::string::npos) break;
        start = semicolon + 1;
    }
    if (entries.size() > kMaxMaintenanceEntries) {
        read.problems.push_back("メンテナンスの時間帯が多すぎます（" +
                                std::to_string(kMaxMaintenanceEntries) + "件まで）。");
        return read;
    }
    for (const std::string& entry : entries) {
        const std::optional<CMaintenanceWindow> window = ReadEntry(entry);
        if (window) {
            read.windows.push_back(*window);
        } else {
            read.problems.push_back("メンテナンスの時間帯" + Quoted(entry) +
                                    "を読めません（例：火 02:00-04:00、毎日 23:30-24:00）。");
        }
    }
    return read;
}

int Weekday(int year, int month, int day) {
    const int64_t days = DaysFromCivil(year, month, day);
    // 1970-01-01 was a Thursday.
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

// Gives the latest end among the windows that hold `now`. For 火 22:00-02:00 (1320 to 120), Tuesday
// 23:00 gives 120 + 1440 = 1560, returned as 120; Wednesday 01:00 finds the same window through
// yesterday's bit and also gives 120.
std::optional<int> MaintenanceEnd(const std::vector<CMaintenanceWindow>& windows,
                                  const LocalTime& now) {
    const int today = Weekday(now.year, now.month, now.day);
    const int yesterday = (today + 6) % 7;
    const int minute = now.hour * 60 + now.minute;
    std::optional<int> end;  // minutes from today's start
    for (const CMaintenanceWindow& window : windows) {
        const bool crosses = window.end <= window.start;
        std::optional<int> ends;
        if ((window.days & (1u << today)) && minute >= window.start &&
            (crosses || minute < window.end))
            ends = crosses ? window.end + 1440 : window.end;
        // The part after midnight belongs to the day the window started on, so yesterday's bit
        // decides and not today's.
        if (crosses && (window.days & (1u << yesterday)) && minute < window.end)
            ends = std::max(ends.value_or(0), window.end);
        if (ends && (!end || *ends > *end)) end = ends;
    }
    if (!end) return std::nullopt;
    // Exactly 1440 stays as it is, so ClockText shows 24:00 and not 00:00.
    return *end > 1440 ? *end - 1440 : *end;
}

std::string ClockText(int minutes) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
    return text;
}

// Compares neighbouring bits among the real results only: four results with history 0101 give 3
// changes, and none or one gives 0.
uint32_t StateChanges(const CTargetAlert& alert) {
    uint32_t changes = 0;
    for (uint32_t i = 0; i + 1 < alert.results; ++i)
        if (((alert.history >> i) & 1u) != ((alert.history >> (i + 1)) & 1u)) ++changes;
    return changes;
}

std::vector<CNotice> DecidePass(const CAlertSettings& settings, CAlertState& state,
                                const std::vector<CPassRecord>& records, int64_t now, bool quiet) {
    // Which targets are down in this pass: a child's parent must be among them.
    std::set<std::string> downNow;
    // Filled before the main loop, since a child may stand before its parent in the records.
    for (const CPassRecord& record : records)
        if (Down(record.outcome)) downNow.insert(record.outcome.line);
    // The topmost parent down of a child down (cycles were refused where the file was read;
    // the walk is bounded all the same).
    const auto headOf = [&](const std::string& line) {
        // The climb stops at the first parent that is not down in this pass. With A above B above
        // C, C down and B up, C is its own head even if A is down.
        std::string head = line;
        for (size_t step = 0; step <= settings.parents.size(); ++step) {
            const auto parent = settings.parents.find(head);
            if (parent == settings.parents.end() || !downNow.count(parent->second)) break;
            head = parent->second;
        }
        return head;
    };

    // `order` is the record's index, by which the notices are put back into the records' order at
    // the end.
    struct CTold {
        size_t order;
        CNotice notice;
    };
    std::vector<CTold> told;               // back-ups, reminders, unstable
    std::vector<CTold> downs;              // targets newly told as down, to be summed up perhaps
    std::map<std::string, size_t> downAt;  // a head's place in `downs`
    // The pointers lead into `records`, which outlives them.
    std::vector<std::pair<std::string, const CNotice*>> absorbed;  // child → its head

    for (size_t i = 0; i < records.size(); ++i) {
        const CNotice& outcome = records[i].outcome;
        const bool down = Down(outcome);
        CTargetAlert& alert = state[outcome.line];
        Record(alert, down);
        // Set under quiet too, so that reminders count from when the target was first found down
        // and not from the window's end.
        if (down && !alert.downSince) alert.downSince = now;

        if (settings.flapHold) {
            if (alert.unstable && Steady(alert, kSteadyPasses)) {
                // Steady again: its flapping is over, and counted afresh from here.
                alert.unstable = false;
                // Keeping only the newest result brings the changes to 0; the old ones would mark
                // the target unstable again at once.
                alert.results = 1;
                alert.history = down ? 1u : 0u;
            }
            const uint32_t changes = StateChanges(alert);
            if (!alert.unstable && changes >= kFlapChanges) {
                // `unstable` stays unset, so the next pass tests again. The target gets no other
                // notice in this pass either.
                if (quiet) continue;  // told once the window is over, if it still flaps
                alert.unstable = true;
                CNotice unstable = outcome;
                unstable.kind = NoticeKind::kUnstable;
                unstable.count = changes;
                unstable.lines.clear();
                told.push_back({i, unstable});
                continue;
            }
            // `told` is left alone while the target is unstable, so once it is steady the code
            // below still knows whether a down notice awaits its back-up.
            if (alert.unstable) continue;
        }

        if (!down) {
            if (settings.notifyOnChange) {
                // Nobody heard that the target was down, for instance because it was absorbed or
                // in a quiet window, so its return is not told either.
                if (!alert.told) {
                    alert.downSince.reset();
                    alert.reminders = 0;
                    continue;
                }
                // `told` stays set, which is what lets a later pass that is not quiet still send
                // the back-up.
                if (quiet) continue;  // the back-up waits for the window's end
                if (settings.recoveryNotice) {
                    CNotice back = outcome;
                    back.kind = NoticeKind::kBackUp;
                    told.push_back({i, back});
                }
                // Cleared even when recovery notices are off; otherwise the next failure would
                // pass for one already told.
                alert.told = false;
                alert.downSince.reset();
                alert.reminders = 0;
            } else {
                alert.downSince.reset();
                if (records[i].backUp && !quiet) told.push_back({i, *records[i].backUp});
            }
            continue;
        }

        // Down: a child whose parent is down too is listed in the parent's notice.
        const std::string head = headOf(outcome.line);
        if (head != outcome.line) {
            // `told` is not set for the child, so if the parent comes back while the child stays
            // down, the child gets a notice of its own.
            absorbed.push_back({head, &outcome});
            continue;
        }
        // Leaving `told` unset makes the first pass after the window tell the target as down.
        if (quiet) continue;
        // Without notifyOnChange a target that is down is told anew at every pass, and the
        // reminders below are never reached.
        if (!settings.notifyOnChange || !alert.told) {
            alert.told = true;
            alert.reminders = 0;
            downAt[outcome.line] = downs.size();
            CNotice notice = outcome;
            notice.lines.clear();
            downs.push_back({i, notice});
            continue;
        }
        const int64_t since = now - alert.downSince.value_or(now);
        // Reminder n is due n times remindMinutes after downSince: with 30 minutes and 2 times, at
        // 1800 and 3600 seconds. One pass sends at most one, so after a long gap the next follows
        // a pass later. The casts keep the product in 64 bits.
        if (settings.remindMinutes != 0 && alert.reminders < settings.remindTimes &&
            since >= static_cast<int64_t>(settings.remindMinutes) * 60 *
                         static_cast<int64_t>(alert.reminders + 1)) {
            ++alert.reminders;
            CNotice reminder = outcome;
            reminder.kind = NoticeKind::kReminder;
            reminder.count = alert.reminders;
            reminder.downFor = since;
            reminder.lines.clear();
            told.push_back({i, reminder});
        }
    }

    // The children go with their head's notice, when the head is told in this pass.
    for (const auto& child : absorbed) {
        const auto at = downAt.find(child.first);
        // A head that is quiet, unstable or told earlier has no place in `downs`, and its children
        // then go unmentioned in this pass.
        if (at != downAt.end()) downs[at->second].notice.lines.push_back(child.second->targetText);
    }

    // 0 turns the summary off and 1 counts as 2, so it takes at least three heads down to replace
    // their single notices.
    const uint32_t above = settings.summaryAbove == 1 ? 2 : settings.summaryAbove;
    if (above != 0 && downs.size() > above) {
        CNotice summary;
        summary.kind = NoticeKind::kSummary;
        summary.occasion = downs.front().notice.occasion;
        summary.foundAt = downs.front().notice.foundAt;
        summary.loggedAt = downs.front().notice.loggedAt;
        summary.logSwitch = downs.front().notice.logSwitch;
        // Counts the heads only; children add lines but not to the number.
        summary.count = static_cast<uint32_t>(downs.size());
        for (const CTold& down : downs) {
            summary.lines.push_back(SummaryLine(down.notice));
            for (const std::string& child : down.notice.lines)
                summary.lines.push_back(SummaryChildLine(child));
        }
        // The summary takes the place of the first target it covers.
        const size_t order = downs.front().order;
        downs.clear();
        downs.push_back({order, summary});
    }

    std::vector<CTold> all = std::move(told);
    all.insert(all.end(), downs.begin(), downs.end());
    // Each record adds at most one notice, so the indices do not repeat, and the result follows
    // the records' order.
    std::stable_sort(all.begin(), all.end(),
                     [](const CTold& a, const CTold& b) { return a.order < b.order; });
    std::vector<CNotice> notices;
    notices.reserve(all.size());
    for (CTold& entry : all) notices.push_back(std::move(entry.notice));
    return notices;
}
