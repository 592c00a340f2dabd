#pragma once
// What the status window 「状況」 shows, apart from its window: the words of its lists and the
// response-time graph laid out in pixels. Portable, tested natively; the window
// (StatusDlg_win) only puts these on the screen.
#include "history/HistoryReader.h"
#include "notify/ResultLog.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The state mark of the list's first column: "○ 稼働" answering, "× 停止" not.
std::string StatusMarkText(bool up);
// A share of results that answered, "99.9%" (one decimal, floored so that a down result never
// shows as 100%), or "―" when there was no result in the span.
std::string UptimeText(const std::optional<double>& share);
// A response time, "123 ms", or "―" when there was none (not answered, PING).
std::string ResponseTimeText(const std::optional<int64_t>& ms);
// A length of time in its two largest units: "45秒", "12分", "3時間5分", "2日4時間".
std::string DurationText(int64_t seconds);
// "2027/01/03 09:05:07".
std::string LocalTimeText(const LocalTime& when);
// "01/03 09:05", where the columns are narrow.
std::string ShortLocalTimeText(const LocalTime& when);

// Local times of many moments in order (a CSV of a year), converted by the system's time zone
// once per quarter hour and by adding that offset in between: offsets change on quarter hours.
class CLocalTimeCache {
public:
    using OffsetFunction = std::function<int64_t(int64_t utc)>;  // local minus UTC, seconds
    explicit CLocalTimeCache(OffsetFunction offset) : m_offset(std::move(offset)) {}
    LocalTime operator()(int64_t utc);

private:
    OffsetFunction m_offset;
    int64_t m_quarter = INT64_MIN;
    int64_t m_seconds = 0;
};

// The list's order: targets down first, each group in the reader's order.
std::vector<CTargetStatus> InListOrder(std::vector<CTargetStatus> statuses);

// The CSV's periods as the window offers them, by their place in its list.
struct CCsvPeriod {
    const char* text;  // "過去7日"
    int64_t seconds;   // back from now; 0: everything kept
};
extern const CCsvPeriod kCsvPeriods[5];
constexpr int kDefaultCsvPeriod = 1;  // the last 7 days

// The two spans the graph shows.
enum class GraphSpan { kDay, kWeek };
int64_t GraphSpanSeconds(GraphSpan span);

struct CGraphPoint {
    int x, y;
};

// The response-time graph in a plot of `width` × `height` pixels, (0, 0) at the top left.
struct CGraphLayout {
    int64_t scaleMs = 0;  // the value at the top: a round 1, 2 or 5 × 10^n ms, at least 10
    // Runs of answered results; a result that did not answer breaks the line. At most two
    // points per pixel column (its least and greatest), however many results there are.
    std::vector<std::vector<CGraphPoint>> lines;
    // Down periods as columns [left, right), at least one pixel wide.
    std::vector<std::pair<int, int>> shaded;
    // Time marks along the bottom: their column and local text ("09:00" or "1/3").
    std::vector<std::pair<int, std::string>> ticks;
};

// `results` oldest first, `outages` those that overlap [from, to). `utcOffsetSeconds` places
// the marks on local hours (every three hours for a day) and local midnights (for a week).
CGraphLayout LayOutResponseGraph(const std::vector<CHistoryResult>& results,
                                 const std::vector<COutage>& outages, int64_t from, int64_t to,
                                 int width, int height, GraphSpan span, int utcOffsetSeconds);
