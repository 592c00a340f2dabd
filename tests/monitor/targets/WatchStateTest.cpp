// The state kept for watching while nobody is at the desk: its file's text, the gap rule, the
// notice's text and the heartbeat's address.
#include "monitor/WatchState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both lines travel through the file's text as whole values. The address of kWeb02 holds a plain
// blank, so a reader that cut records at each blank would lose its "b" and the comparisons below
// would fail.
const std::string kWeb01 = "HTTP　|　80ポート　|　web01";
const std::string kWeb02 = "HTTPS　|　443ポート　|　web02/a b";

TEST(WatchStateFile, ReadsBackWhatItWrote) {
    CWatchState state;
    // An empty state still writes a whole text: "-" stands for no pass yet, and the exit flag
    // starts as 1. The line with a single "." closes the text, so a file cut short can be told
    // from one that merely has no targets down.
    EXPECT_EQ(FormatWatchState(state), "TovrelWatchState 1\nend -\nexit 1\n.\n");
    state.lastPassEnd = 1735689600;
    state.endedByExit = false;
    state.down = {kWeb01, kWeb02};
    const std::string text = FormatWatchState(state);
    const std::optional<CWatchState> back = ParseWatchState(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->lastPassEnd, state.lastPassEnd);
    EXPECT_FALSE(back->endedByExit);
    EXPECT_EQ(back->down, state.down);
    state.lastPassEnd = -5;  // a clock before 1970 still reads back
    EXPECT_EQ(ParseWatchState(FormatWatchState(state))->lastPassEnd, -5);
}

TEST(WatchStateFile, AlertRecordsMakeItVersionTwoAndReadBack) {
    CWatchState state;
    state.lastPassEnd = 1735689600;
    state.down = {kWeb01};
    CTargetAlert downLong;
    downLong.downSince = 1735680000;
    downLong.told = true;
    downLong.reminders = 2;
    downLong.results = 10;
    // Ten one-bits, written as 1023, go with the ten results above. The second record has seven
    // results and 0x55, binary 1010101, written as 85.
    downLong.history = 0x3FF;
    CTargetAlert flapping;
    flapping.results = 7;
    flapping.history = 0x55;
    flapping.unstable = true;
    state.alerts = {{kWeb01, downLong}, {kWeb02, flapping}};
    const std::string text = FormatWatchState(state);
    EXPECT_EQ(text.rfind("TovrelWatchState 2\n", 0), 0u) << text;
    // After "alert" come downSince, told, reminders, results, history and unstable, with the
    // target's line last because it may hold blanks itself. An empty downSince is written as "-",
    // as the next check shows.
    EXPECT_NE(text.find("alert 1735680000 1 2 10 1023 0 " + kWeb01 + "\n"), std::string::npos);
    EXPECT_NE(text.find("alert - 0 0 7 85 1 " + kWeb02 + "\n"), std::string::npos);
    const std::optional<CWatchState> back = ParseWatchState(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->down, state.down);
    ASSERT_EQ(back->alerts.size(), 2u);
    const CTargetAlert& one = back->alerts.at(kWeb01);
    EXPECT_EQ(one.downSince, downLong.downSince);
    EXPECT_TRUE(one.told);
    EXPECT_EQ(one.reminders, 2u);
    EXPECT_EQ(one.results, 10u);
    EXPECT_EQ(one.history, 0x3FFu);
    EXPECT_FALSE(one.unstable);
    const CTargetAlert& two = back->alerts.at(kWeb02);
    EXPECT_FALSE(two.downSince);
    EXPECT_EQ(two.history, 0x55u);
    EXPECT_TRUE(two.unstable);
    // Without records the file stays as version 1 wrote it.
    state.alerts.clear();
    // The down set is still filled here, so the alert records alone decide the version number.
    // Searching with rfind from position 0 can match only at the very start of the text.
    EXPECT_EQ(FormatWatchState(state).rfind("TovrelWatchState 1\n", 0), 0u);
}

TEST(WatchStateFile, AnythingElseIsNotTrusted) {
    CWatchState state;
    state.lastPassEnd = 1735689600;
    state.down = {kWeb01};
    const std::string good = FormatWatchState(state);
    // Every cut of the good text short of its end.
    for (size_t length = 0; length < good.size(); ++length)
        EXPECT_FALSE(ParseWatchState(good.substr(0, length))) << length;
    // Each text breaks one rule of the format. The refused values mark the limits: told is 0 or 1,
    // results stop at 10 and history stays below 1024, while a repeated alert line, a down line
    // after an alert, text behind the closing "." and CR LF line ends are refused too.
    const char* bad[] = {
        "garbage",
        "TovrelWatchState 3\nend -\nexit 1\n.\n",
        // Version 1 holds no alert records; version 2's must be whole.
        "TovrelWatchState 1\nend 5\nexit 1\nalert - 0 0 0 0 0 x\n.\n",
        "TovrelWatchState 2\nend 5\nexit 1\nalert - 0 0 0 0 0\n.\n",
        "TovrelWatchState 2\nend 5\nexit 1\nalert - 2 0 0 0 0 x\n.\n",
        "TovrelWatchState 2\nend 5\nexit 1\nalert - 0 0 11 0 0 x\n.\n",
        "TovrelWatchState 2\nend 5\nexit 1\nalert - 0 0 3 1024 0 x\n.\n",
        "TovrelWatchState 2\nend 5\nexit 1\nalert - 0 0 1 1 0 x\nalert - 0 0 1 1 0 x\n.\n",
        "TovrelWatchState 2\nend 5\nexit 1\nalert - 0 0 1 1 0 x\ndown y\n.\n",
        "TovrelWatchState 2\nend 5\nexit 1\nalert 12a 1 0 1 1 0 x\n.\n",
        "TovrelWatchState 1\nend x\nexit 1\n.\n",
        "TovrelWatchState 1\nend \nexit 1\n.\n",
        "TovrelWatchState 1\nend 1234567890123456789\nexit 1\n.\n",  // past 18 digits
        "TovrelWatchState 1\nend 5\nexit 2\n.\n",
        "TovrelWatchState 1\nend 5\nexit 1\ndown \n.\n",
        "TovrelWatchState 1\nend 5\nexit 1\nup x\n.\n",
        "TovrelWatchState 1\nend 5\nexit 1\n.\n.\n",
        "TovrelWatchState 1\r\nend 5\r\nexit 1\r\n.\r\n",
    };
    for (const char* text : bad) EXPECT_FALSE(ParseWatchState(text)) << text;
    std::string withNul = good;
    // Position 20 lies inside the word "end" of the second line. The string carries its own
    // length, so the zero byte reaches the parser, which a plain literal in the table above could
    // not manage.
    withNul.insert(20, 1, '\0');
    EXPECT_FALSE(ParseWatchState(withNul));
    // 50 MB is refused before it is looked at.
    std::string huge = "TovrelWatchState 1\nend 5\nexit 1\n";
    while (huge.size() < 50u * 1024 * 1024) huge += "down " + std::string(1000, 'x') + "\n";
    // With the closing line in place, a missing end cannot be the reason for the refusal.
    huge += ".\n";
    EXPECT_FALSE(ParseWatchState(huge));
}

TEST(WatchStateFile, RemovedTargetsAreForgotten) {
    // The result holds what is in both arguments: kWeb01 has left the list and goes, and the
    // listed PING line is not added, since it was not down.
    EXPECT_EQ(DownStillListed({kWeb01, kWeb02}, {kWeb02, "PING　|　h"}),
              std::set<std::string>{kWeb02});
    EXPECT_TRUE(DownStillListed({kWeb01}, {}).empty());
}

TEST(MonitoringGap, MoreThanTheIntervalAndAMinuteWithoutAPass) {
    // The interval is in milliseconds but the times are in seconds: 900000 ms is 900 s, so with
    // the extra minute a gap needs more than 960 s.
    const uint64_t interval = 15 * 60 * 1000;
    const int64_t end = 1735689600;
    struct Case {
        std::optional<int64_t> last;
        int64_t now;
        bool gap;
    } cases[] = {
        {std::nullopt, end, false},       // never a pass: nothing to compare with
        {end, end, false},                //
        {end, end + 900 + 60, false},     // the slack is allowed
        {end, end + 900 + 61, true},      //
        {end, end + 86400, true},         //
        {end, end - 1, false},            // the clock went back
        {end, end - 86400 * 365, false},  //
    };
    for (const Case& c : cases) {
        const std::optional<CMonitoringGap> gap = FindMonitoringGap(c.last, c.now, interval);
        EXPECT_EQ(gap.has_value(), c.gap) << c.now - end;
        if (gap) {
            // The gap runs from the end of the last pass, not from the moment the next one was
            // due.
            EXPECT_EQ(gap->from, *c.last);
            EXPECT_EQ(gap->to, c.now);
        }
    }
    // A zero interval (empty stored texts): a minute still passes before a gap.
    EXPECT_FALSE(FindMonitoringGap(end, end + 60, 0));
    EXPECT_TRUE(FindMonitoringGap(end, end + 61, 0));
}

TEST(MonitoringGap, WhatIsLeftOfTheIntervalAfterAResume) {
    const uint64_t interval = 15 * 60 * 1000;
    const int64_t end = 1735689600;
    // 60 s of the 900 are gone, which leaves 840000 ms. From 900 s on the result stays at 0,
    // because an unsigned difference would wrap round to a huge wait.
    EXPECT_EQ(RemainingWait(end, end + 60, interval), interval - 60000);
    EXPECT_EQ(RemainingWait(end, end + 900, interval), 0u);
    EXPECT_EQ(RemainingWait(end, end + 5000, interval), 0u);
    // A clock set back must not lengthen the wait: taking away minus 10 s would give 910 s, so the
    // full interval is the upper limit.
    EXPECT_EQ(RemainingWait(end, end - 10, interval), interval);
    EXPECT_EQ(RemainingWait(std::nullopt, end, interval), interval);
}

TEST(Heartbeat, TheAddressAndWhereItsGetGoes) {
    // The good rows show the defaults: the scheme is matched in either case and gives port 443 or
    // 80, and a missing path becomes "/". A port that is written but wrong refuses the address
    // instead of falling back to the default.
    struct Case {
        const char* url;
        bool ok;
        bool secure;
        const char* server;
        const char* object;
        uint16_t port;
    } cases[] = {
        {"http://127.0.0.1:8080/beat?id=1", true, false, "127.0.0.1", "/beat?id=1", 8080},
        {"HTTPS://hc.example.jp/x", true, true, "hc.example.jp", "/x", 443},
        {"http://monitor", true, false, "monitor", "/", 80},
        {"", false},
        {"ftp://h/", false},
        {"http://", false},
        {"http:///path", false},
        {"http://h:0/", false},
        {"http://h:65536/", false},
        {"http://h:8x/", false},
        {"http://h a/", false},
        {"h/beat", false},
    };
    for (const Case& c : cases) {
        const std::optional<ProbeTarget> target = HeartbeatProbeTarget(c.url);
        ASSERT_EQ(target.has_value(), c.ok) << c.url;
        // Rows with ok false leave server and object as null pointers, so they must not reach the
        // comparisons below.
        if (!target) continue;
        EXPECT_EQ(target->secure, c.secure) << c.url;
        EXPECT_EQ(target->server, c.server) << c.url;
        EXPECT_EQ(target->object, c.object) << c.url;
        EXPECT_EQ(target->port, c.port) << c.url;
        // The heartbeat is the program asking, under its own name.
        EXPECT_TRUE(target->asProgram) << c.url;
    }
    // A target's probe keeps the probes' agent.
    EXPECT_FALSE(MakeProbeTarget("127.0.0.1/beat", "8080", "HTTP").asProgram);
}

}  // namespace
