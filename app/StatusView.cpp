/*
 * Turns statuses, times and results into the texts and the graph geometry the status window shows,
 * without calling Windows. LayOutResponseGraph first finds the scale from the answers in range,
 * then reduces the results to lines, the outages to column pairs and the time axis to labelled
 * ticks. Its coordinates start at the plot's top left corner, and the caller shifts and draws
 * them. Missing values become a dash in the texts and are left out of the graph.
 */
#include "app/StatusView.h"

#include <algorithm>
#include <cstdio>

std::string StatusMarkText(bool up) { return up ? "○ 稼働" : "× 停止"; }

std::string UptimeText(const std::optional<double>& share) {
    if (!share) return "―";
    // Tenths of a percent, rounded down: 99.99% answered is "99.9%", never "100.0%".
    const double clamped = std::min(1.0, std::max(0.0, *share));
    // The small addend keeps a product that lands just under a whole number of tenths from losing
    // one: 0.995 gives 995 and "99.5%".
    const long long tenths = static_cast<long long>(clamped * 1000.0 + 1e-9);
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%lld%%", tenths / 10, tenths % 10);
    return text;
}

std::string ResponseTimeText(const std::optional<int64_t>& ms) {
    if (!ms) return "―";
    return std::to_string(*ms) + " ms";
}

// Shows at most the two largest units and cuts off the rest: 93784 seconds are 1日2時間, 86700 are 1日
// and 3599 are 59分. A negative length counts as 0.
std::string DurationText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const int64_t days = seconds / 86400, hours = seconds / 3600 % 24, minutes = seconds / 60 % 60;
    if (days > 0)
        return std::to_string(days) + "日" + (hours ? std::to_string(hours) + "時間" : "");
    if (hours > 0)
        return std::to_string(hours) + "時間" + (minutes ? std::to_string(minutes) + "分" : "");
    if (minutes > 0) return std::to_string(minutes) + "分";
    return std::to_string(seconds) + "秒";
}

std::string LocalTimeText(const LocalTime& when) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", when.year, when.month,
                  when.day, when.hour, when.minute, when.second);
    return text;
}

std::string ShortLocalTimeText(const LocalTime& when) {
    char text[40];
    std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d", when.month, when.day, when.hour,
                  when.minute);
    return text;
}

// Puts the targets that are down first and keeps the given order within both groups: up, down, up,
// down comes out as 2, 4, 1, 3.
std::vector<CTargetStatus> InListOrder(std::vector<CTargetStatus> statuses) {
    std::stable_partition(statuses.begin(), statuses.end(),
                          [](const CTargetStatus& status) { return !status.up; });
    return statuses;
}

// The combo box and OnExport use the position in this table, so a change of order or length has to
// be matched there. 0 seconds means no lower limit.
const CCsvPeriod kCsvPeriods[5] = {{"過去24時間", 86400},
                                   {"過去7日", 7 * 86400},
                                   {"過去30日", 30 * 86400},
                                   {"過去1年", 365 * 86400},
                                   {"すべて", 0}};

namespace {
// Rounds down where C++ division rounds towards zero: -1 by 900 gives -1, not 0.
int64_t FloorDivide(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

// Asks for the offset at the start of the quarter hour and reuses it until a time from another one
// comes: 1000 and 1799 share the offset of 900, 1800 asks again. This relies on the offset being
// constant within a quarter hour.
LocalTime CLocalTimeCache::operator()(int64_t utc) {
    const int64_t quarter = FloorDivide(utc, 900);
    if (quarter != m_quarter) {
        m_quarter = quarter;
        m_seconds = m_offset(quarter * 900);
    }
    return UtcCalendarTime(utc + m_seconds);
}

int64_t GraphSpanSeconds(GraphSpan span) { return span == GraphSpan::kDay ? 86400 : 7 * 86400; }

namespace {
// Gives the first of 10, 20, 50, 100, 200, 500 and so on that is not below `greatest`: 0 gives 10,
// 51 gives 100, 130 gives 200.
int64_t RoundScale(int64_t greatest) {
    int64_t step = 10;
    for (;;) {
        for (int64_t factor : {1, 2, 5})
            if (step * factor >= greatest) return step * factor;
        step *= 10;
    }
}

// The column of `at`, with `from` at 0 and `to` at `width`.
int ColumnOf(int64_t at, int64_t from, int64_t to, int width) {
    if (at <= from) return 0;
    if (at >= to) return width;
    return static_cast<int>((at - from) * width / (to - from));
}

}  // namespace

// Expects the results in order of time, since a column is closed as soon as another begins.
CGraphLayout LayOutResponseGraph(const std::vector<CHistoryResult>& results,
                                 const std::vector<COutage>& outages, int64_t from, int64_t to,
                                 int width, int height, GraphSpan span, int utcOffsetSeconds) {
    CGraphLayout layout;
    if (width <= 0 || height <= 0 || to <= from) return layout;
    int64_t greatest = 0;
    for (const CHistoryResult& result : results)
        if (result.up && result.ms && result.at >= from && result.at < to)
            greatest = std::max(greatest, *result.ms);
    layout.scaleMs = RoundScale(greatest);
    // 0 ms lies on the bottom row and the scale's top on row 0. With height 171 and scale 200, 50
    // ms lands on row 128.
    const auto yOf = [&](int64_t ms) {
        const int64_t clamped = std::min(std::max<int64_t>(ms, 0), layout.scaleMs);
        return static_cast<int>((height - 1) - clamped * (height - 1) / layout.scaleMs);
    };

    // One column's least and greatest time, flushed as two points when the column changes.
    std::vector<CGraphPoint>* line = nullptr;
    int column = -1;
    int64_t least = 0, most = 0;
    const auto flush = [&] {
        if (!line || column < 0) return;
        // Answers of 20, 80 and 40 ms in one column become two points, 80 and 20, so a peak stays
        // visible however many checks share the column.
        line->push_back({column, yOf(most)});
        if (least != most) line->push_back({column, yOf(least)});
        column = -1;
    };
    for (const CHistoryResult& result : results) {
        if (result.at < from || result.at >= to) continue;
        if (!result.up) {
            // Ends the line, so the next answer starts a new one and the down time stays a gap.
            flush();
            line = nullptr;
            continue;
        }
        if (!result.ms) continue;  // answered without a time (PING): nothing to draw
        const int x = std::min(ColumnOf(result.at, from, to, width), width - 1);
        if (!line) {
            layout.lines.emplace_back();
            line = &layout.lines.back();
        }
        if (x != column) {
            flush();
            column = x;
            least = most = *result.ms;
        } else {
            least = std::min(least, *result.ms);
            most = std::max(most, *result.ms);
        }
    }
    flush();

    for (const COutage& outage : outages) {
        const int left = ColumnOf(outage.from, from, to, width);
        int right = ColumnOf(outage.to.value_or(to), from, to, width);
        if (outage.from >= to || (outage.to && *outage.to <= from)) continue;
        // An outage shorter than a column still gets one column of shading.
        right = std::max(right, left + 1);
        layout.shaded.emplace_back(std::min(left, width - 1), std::min(right, width));
    }

    const int64_t step = span == GraphSpan::kDay ? 3 * 3600 : 86400;
    // The first local step boundary at or after `from`.
    int64_t mark = (FloorDivide(from + utcOffsetSeconds, step) + 1) * step - utcOffsetSeconds;
    // The line above gives the boundary strictly after `from`; this takes one step back when
    // `from` is itself a boundary. Nine hours ahead of UTC with `from` at 0, local 09:00, the mark
    // goes from 10800 back to 0.
    if (mark - step >= from) mark -= step;
    for (; mark < to; mark += step) {
        const int64_t local = mark + utcOffsetSeconds;
        char text[16];
        if (span == GraphSpan::kDay) {
            // The remainder is negative for times before 1970; adding 24 turns hour -1 into 23.
            std::snprintf(text, sizeof text, "%02d:00",
                          static_cast<int>(FloorDivide(local, 3600) % 24 + 24) % 24);
        } else {
            const LocalTime date = UtcCalendarTime(local);
            std::snprintf(text, sizeof text, "%d/%d", date.month, date.day);
        }
        layout.ticks.emplace_back(ColumnOf(mark, from, to, width), text);
    }
    return layout;
}
