// The status window's words (marks, uptimes, times, lengths) and its response-time graph laid
// out in pixels: the scale, the lines broken where a target did not answer, the columns
// thinned to two points, the shaded down periods and the local time marks.
#include "app/StatusView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An empty share stands for no uptime to give and shows as a dash, which keeps it apart from 0.0,
// a target that never answered.
struct UptimeCase {
    std::optional<double> share;
    const char* text;
};
class UptimeTextTest : public ::testing::TestWithParam<UptimeCase> {};
TEST_P(UptimeTextTest, ShowsTenthsRoundedDown) {
    EXPECT_EQ(UptimeText(GetParam().share), GetParam().text);
}
// 2/3 gives 66.6% and 0.9999 gives 99.9%: rounding to the nearest tenth would show 66.7% and
// 100.0%, and the latter would hide a failure.
INSTANTIATE_TEST_SUITE_P(Shares, UptimeTextTest,
                         ::testing::Values(UptimeCase{std::nullopt, "―"}, UptimeCase{1.0, "100.0%"},
                                           UptimeCase{0.0, "0.0%"}, UptimeCase{0.9999, "99.9%"},
                                           UptimeCase{0.5, "50.0%"}, UptimeCase{0.123, "12.3%"},
                                           UptimeCase{2.0 / 3.0, "66.6%"}));

struct DurationCase {
    int64_t seconds;
    const char* text;
};
class DurationTextTest : public ::testing::TestWithParam<DurationCase> {};
TEST_P(DurationTextTest, GivesTheTwoLargestUnits) {
    EXPECT_EQ(DurationText(GetParam().seconds), GetParam().text);
}
// Seconds show only below a minute, so 725 (12 minutes 5 seconds) is just 12分, and the 9 and 59
// left over in the longer cases are dropped. A unit that is zero is left out, as in 1時間, and a
// negative length counts as zero.
INSTANTIATE_TEST_SUITE_P(Lengths, DurationTextTest,
                         ::testing::Values(DurationCase{0, "0秒"}, DurationCase{45, "45秒"},
                                           DurationCase{60, "1分"}, DurationCase{725, "12分"},
                                           DurationCase{3600, "1時間"},
                                           DurationCase{3600 * 3 + 300 + 9, "3時間5分"},
                                           DurationCase{86400, "1日"},
                                           DurationCase{86400 * 2 + 3600 * 4 + 59, "2日4時間"},
                                           DurationCase{-5, "0秒"}));

TEST(StatusView, MarksTimesAndResponseTimes) {
    EXPECT_EQ(StatusMarkText(true), "○ 稼働");
    EXPECT_EQ(StatusMarkText(false), "× 停止");
    EXPECT_EQ(ResponseTimeText(123), "123 ms");
    EXPECT_EQ(ResponseTimeText(std::nullopt), "―");
    EXPECT_EQ(LocalTimeText({2027, 1, 3, 9, 5, 7}), "2027/01/03 09:05:07");
    EXPECT_EQ(ShortLocalTimeText({2027, 1, 3, 9, 5, 7}), "01/03 09:05");
}

// The input alternates up and down so that both groups have two members. Each group must keep its
// incoming order: b before d, then a before c.
TEST(StatusView, ListsTargetsDownFirstKeepingTheReadersOrder) {
    std::vector<CTargetStatus> statuses(4);
    const char* names[] = {"a", "b", "c", "d"};
    const bool up[] = {true, false, true, false};
    for (size_t i = 0; i < 4; ++i) {
        statuses[i].target = names[i];
        statuses[i].up = up[i];
    }
    std::string order;
    for (const CTargetStatus& status : InListOrder(statuses)) order += status.target;
    EXPECT_EQ(order, "bdac");
}

TEST(StatusView, CalendarTimeOfSeconds) {
    struct Case {
        int64_t seconds;
        LocalTime when;
    };
    // The cases sit on the calendar's edges: both sides of the start of 29 February 2000 (a leap
    // year, being divisible by 400), 1 March 2100 (no leap day the day before), and -1, which must
    // round down into 1969 and not towards zero.
    for (const Case& c :
         {Case{0, {1970, 1, 1, 0, 0, 0}}, Case{1798934400, {2027, 1, 3, 0, 0, 0}},
          Case{951782399, {2000, 2, 28, 23, 59, 59}},
          Case{951782400 + 86399, {2000, 2, 29, 23, 59, 59}},
          Case{4107542400, {2100, 3, 1, 0, 0, 0}}, Case{-1, {1969, 12, 31, 23, 59, 59}}}) {
        const LocalTime got = UtcCalendarTime(c.seconds);
        // Both sides go through the same formatter, so a mismatch prints as two readable times,
        // with the seconds that caused it.
        EXPECT_EQ(LocalTimeText(got), LocalTimeText(c.when)) << c.seconds;
    }
}

TEST(StatusView, LocalTimesAskTheZoneOncePerQuarterHour) {
    // A zone that moves from +9 to +10 hours at 2027-01-03 00:00 UTC.
    std::vector<int64_t> asked;
    CLocalTimeCache local([&asked](int64_t utc) {
        asked.push_back(utc);
        return utc < 1798934400 ? 9 * 3600 : 10 * 3600;
    });
    EXPECT_EQ(LocalTimeText(local(1798934400 - 901)), "2027/01/03 08:44:59");
    EXPECT_EQ(LocalTimeText(local(1798934400 - 60)), "2027/01/03 08:59:00");
    EXPECT_EQ(LocalTimeText(local(1798934400 - 1)), "2027/01/03 08:59:59");
    // One second after 08:59:59 the clock reads 10:00:00. The offset kept for the quarter hour
    // before must not be carried over into this one.
    EXPECT_EQ(LocalTimeText(local(1798934400)), "2027/01/03 10:00:00");
    EXPECT_EQ(LocalTimeText(local(1798934400 + 899)), "2027/01/03 10:14:59");
    // Five times need three lookups, each made at the start of its quarter hour: -901 falls in the
    // one from -1800, -60 and -1 share the one from -900, and 0 and +899 share the last. One
    // offset serves a whole quarter hour, so a zone change has to fall on such a boundary to show
    // exactly.
    EXPECT_EQ(asked, (std::vector<int64_t>{1798934400 - 1800, 1798934400 - 900, 1798934400}));
}

CHistoryResult Answered(int64_t at, int64_t ms) {
    CHistoryResult result;
    result.at = at;
    result.target = "t";
    result.kind = "HTTP";
    result.up = true;
    result.ms = ms;
    return result;
}

// Sets neither up nor ms: the tests rely on a fresh result counting as not answered.
CHistoryResult Failed(int64_t at) {
    CHistoryResult result;
    result.at = at;
    result.target = "t";
    result.kind = "HTTP";
    result.cause = "応答なし";
    return result;
}

// 2027-01-03 00:00:00 UTC, 09:00 in Japan.
constexpr int64_t kFrom = 1798934400;
constexpr int64_t kDay = 86400;

TEST(ResponseGraph, ScalesToARoundValueAboveTheSlowestAnswer) {
    struct Case {
        int64_t slowest, scale;
    };
    // The scale climbs in steps of 1, 2 and 5 times a power of ten and is never below 10. A value
    // equal to a step stays on it (10 gives 10), while one above moves to the next (201 gives
    // 500).
    for (const Case c : {Case{0, 10}, Case{3, 10}, Case{10, 10}, Case{11, 20}, Case{180, 200},
                         Case{201, 500}, Case{999, 1000}, Case{30001, 50000}}) {
        const CGraphLayout layout =
            LayOutResponseGraph({Answered(kFrom + 10, c.slowest)}, {}, kFrom, kFrom + kDay, 100, 51,
                                GraphSpan::kDay, 0);
        EXPECT_EQ(layout.scaleMs, c.scale) << c.slowest;
    }
}

TEST(ResponseGraph, PlacesAnswersByTimeAndHeight) {
    // 96 columns for a day: one per quarter hour. 50 ms on a 100 ms scale is half way up.
    const CGraphLayout layout = LayOutResponseGraph(
        {Answered(kFrom, 100), Answered(kFrom + 900, 50), Answered(kFrom + kDay - 1, 0)}, {}, kFrom,
        kFrom + kDay, 96, 101, GraphSpan::kDay, 0);
    // With 101 rows, y runs from 0 at the scale's top to 100 at 0 ms, so each millisecond is one
    // pixel here. The last answer, at second 86399, falls in column 86399 / 900 = 95, still inside
    // the plot.
    ASSERT_EQ(layout.lines.size(), 1u);
    ASSERT_EQ(layout.lines[0].size(), 3u);
    EXPECT_EQ(layout.lines[0][0].x, 0);
    EXPECT_EQ(layout.lines[0][0].y, 0);
    EXPECT_EQ(layout.lines[0][1].x, 1);
    EXPECT_EQ(layout.lines[0][1].y, 50);
    EXPECT_EQ(layout.lines[0][2].x, 95);
    EXPECT_EQ(layout.lines[0][2].y, 100);
}

TEST(ResponseGraph, AResultThatDidNotAnswerBreaksTheLineAndOutagesAreShaded) {
    COutage outage;
    outage.from = kFrom + 3600;
    outage.to = kFrom + 7200;
    COutage still;
    // Its end is left unset, so the shading has to run to the end of the period.
    still.from = kFrom + kDay - 3600;  // still down at the end
    const CGraphLayout layout =
        LayOutResponseGraph({Answered(kFrom, 20), Answered(kFrom + 1800, 30), Failed(kFrom + 3600),
                             Answered(kFrom + 7200, 40), Failed(kFrom + kDay - 3600)},
                            {outage, still}, kFrom, kFrom + kDay, 240, 50, GraphSpan::kDay, 0);
    // The answer at 7200 has a failure on either side and is kept as a line of one point. The
    // failure that ends the results starts no empty line.
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(layout.lines[0].size(), 2u);
    EXPECT_EQ(layout.lines[1].size(), 1u);
    ASSERT_EQ(layout.shaded.size(), 2u);
    // A column is 86400 / 240 = 360 seconds, so 3600 to 7200 becomes 10 to 20. The second number
    // is where the shading stops, and 240 is the full width.
    EXPECT_EQ(layout.shaded[0], std::make_pair(10, 20));
    EXPECT_EQ(layout.shaded[1], std::make_pair(230, 240));
}

TEST(ResponseGraph, AnOutageBeforeThePeriodOrOfNoLengthStillShowsRight) {
    COutage earlier;  // began the day before, ended an hour in
    earlier.from = kFrom - kDay;
    earlier.to = kFrom + 3600;
    COutage brief;  // shorter than a column: one column still
    brief.from = kFrom + 7200;
    brief.to = kFrom + 7201;
    COutage over;  // over before the period: not shown
    over.from = kFrom - 2 * kDay;
    over.to = kFrom - kDay;
    const CGraphLayout layout = LayOutResponseGraph({}, {earlier, brief, over}, kFrom, kFrom + kDay,
                                                    24, 50, GraphSpan::kDay, 0);
    // Columns are an hour wide. The first outage is cut to the left edge, and the brief one starts
    // in column 2 and is widened to end at 3, or it would vanish.
    ASSERT_EQ(layout.shaded.size(), 2u);
    EXPECT_EQ(layout.shaded[0], std::make_pair(0, 1));
    EXPECT_EQ(layout.shaded[1], std::make_pair(2, 3));
    EXPECT_TRUE(layout.lines.empty());
}

TEST(ResponseGraph, ManyResultsInAColumnBecomeItsLeastAndGreatest) {
    // A week of results every minute into 100 columns: at most two points per column.
    std::vector<CHistoryResult> results;
    // The times repeat 10 to 99 ms every 90 minutes. A column spans 6048 seconds, at least 100
    // results, so each one holds a full cycle with both extremes.
    for (int64_t at = kFrom; at < kFrom + 7 * kDay; at += 60)
        results.push_back(Answered(at, 10 + (at / 60) % 90));
    const CGraphLayout layout =
        LayOutResponseGraph(results, {}, kFrom, kFrom + 7 * kDay, 100, 101, GraphSpan::kWeek, 0);
    ASSERT_EQ(layout.lines.size(), 1u);
    // Two points for each of the 100 columns, out of 10080 results. In the first column the
    // greatest comes before the least.
    EXPECT_EQ(layout.lines[0].size(), 200u);
    EXPECT_EQ(layout.scaleMs, 100);
    EXPECT_EQ(layout.lines[0][0].y, 1);   // 99 ms
    EXPECT_EQ(layout.lines[0][1].y, 90);  // 10 ms
}

TEST(ResponseGraph, PingAnswersDrawNoLine) {
    CHistoryResult ping = Answered(kFrom + 5, 0);
    // The result stays up but has no time. Left at 0 ms it would be drawn as a point on the bottom
    // row.
    ping.ms.reset();
    ping.kind = "PING";
    const CGraphLayout layout =
        LayOutResponseGraph({ping}, {}, kFrom, kFrom + kDay, 100, 50, GraphSpan::kDay, 0);
    EXPECT_TRUE(layout.lines.empty());
}

TEST(ResponseGraph, TimeMarksFallOnLocalHoursAndMidnights) {
    // From 09:30 in Japan (UTC+9): the day's marks are 12:00, 15:00, ... 09:00.
    const int64_t from = kFrom + 1800;
    const CGraphLayout day =
        LayOutResponseGraph({}, {}, from, from + kDay, 48, 10, GraphSpan::kDay, 9 * 3600);
    ASSERT_EQ(day.ticks.size(), 8u);
    // Columns are half an hour wide, and 12:00 is 2.5 hours after 09:30, hence column 5. The
    // eighth mark is 09:00 the next day, 23.5 hours in.
    EXPECT_EQ(day.ticks[0], std::make_pair(5, std::string("12:00")));
    EXPECT_EQ(day.ticks[7].second, "09:00");
    // A week from then: the local midnights 1/4 ... 1/10.
    const CGraphLayout week =
        LayOutResponseGraph({}, {}, from, from + 7 * kDay, 7 * 24, 10, GraphSpan::kWeek, 9 * 3600);
    ASSERT_EQ(week.ticks.size(), 7u);
    // Columns are an hour wide here. The first local midnight comes 14.5 hours after the start and
    // is rounded down to column 14.
    EXPECT_EQ(week.ticks[0], std::make_pair(14, std::string("1/4")));
    EXPECT_EQ(week.ticks[6].second, "1/10");
}

}  // namespace
