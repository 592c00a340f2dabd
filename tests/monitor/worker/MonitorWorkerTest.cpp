/*
 * Runs the monitor loop and single passes against a fake host that keeps each call it receives as
 * a line of text, so a test can compare the order of waits, probes, pauses, mails and log lines. A
 * test first sets the target list, the scripted answers and the switches, then makes the call,
 * then reads the trace. The loop waits one interval, runs a pass and waits again, until the host
 * reports a stop. A hook called after an event lets a test change the host in the middle of a run.
 */
#include "monitor/MonitorWorker.h"

#include "FakeMonitorHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

// Fields are parted by a bar between two full-width spaces, and the port carries the suffix ポート.
// The tests expect this line to be probed as "HTTP 80 web01", so the suffix must be dropped and
// the rest kept. A PING line has two fields and no port.
const std::string kWeb01 = "HTTP　|　80ポート　|　web01";
const std::string kWeb02 = "HTTPS　|　443ポート　|　web02";
const std::string kPing = "PING　|　192.0.2.5";

// The loop asks the host's stop channel; every test starts with the worker allowed to run.
class MonitorWorkerTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the trace and the scripted answers start
    // fresh. Tests that loop over cases make their own host inside the loop for the same reason.
    CFakeMonitorHost host;
};

// ---- interval -------------------------------------------------------------------------

struct IntervalCase {
    const char* hours;
    const char* minutes;
    // 64 bits wide because the largest case, 2147483647 hours and as many minutes, comes to about
    // 7.9e15 milliseconds.
    uint64_t milliseconds;
};

class IntervalTest : public ::testing::TestWithParam<IntervalCase> {};

// As with atoi, leading blanks and a sign are accepted, reading stops at the first character that
// is no digit, and text without a number counts as 0. So " 1x" and "+3" give 1 hour and 3 minutes:
// 3600000 + 180000 = 3780000.
TEST_P(IntervalTest, HoursAndMinutesReadAsAtoiDoes) {
    const IntervalCase& c = GetParam();
    EXPECT_EQ(IntervalMilliseconds(c.hours, c.minutes), c.milliseconds)
        << "hours \"" << c.hours << "\" minutes \"" << c.minutes << "\"";
}

// The sum is held at zero, not each part: "1" and "-30" give 3600000 - 1800000 = 1800000, while
// "-1" and "0" would be below zero and give 0. The 1,000 hour case, 3600000000, is above the
// signed 32-bit maximum of 2147483647, so the product must not be formed in an int.
INSTANTIATE_TEST_SUITE_P(
    Table, IntervalTest,
    ::testing::Values(IntervalCase{"0", "15", 900000}, IntervalCase{"23", "58", 86280000},
                      IntervalCase{"", "", 0}, IntervalCase{"abc", "abc", 0},
                      IntervalCase{"07", "0", 25200000}, IntervalCase{"2", "5", 7500000},
                      IntervalCase{" 1x", "+3", 3780000},
                      // Beyond 32 bits: 1,000 hours must not wrap.
                      IntervalCase{"1000", "0", 3600000000ull},
                      IntervalCase{"2147483647", "2147483647",
                                   2147483647ull * 3600000 + 2147483647ull * 60000},
                      // Only by hand-editing the settings; a wait cannot be negative.
                      IntervalCase{"-1", "0", 0}, IntervalCase{"1", "-30", 1800000}));

// An empty profile yields 15 minutes, 900000. With 23 and 58 stored the result is 82800000 +
// 3480000 = 86280000, and an HourString under another section leaves that unchanged.
TEST(IntervalProfileTest, DefaultsAndStoredValues) {
    CMemoryProfileStore profile;
    EXPECT_EQ(ReadIntervalMilliseconds(profile), 900000u);
    profile.WriteProfileString("TimeString", "HourString", "23");
    profile.WriteProfileString("TimeString", "MinutesString", "58");
    EXPECT_EQ(ReadIntervalMilliseconds(profile), 86280000u);
    // Other sections do not count.
    profile.WriteProfileString("Info", "HourString", "5");
    EXPECT_EQ(ReadIntervalMilliseconds(profile), 86280000u);
}

// ---- the loop -------------------------------------------------------------------------

TEST_F(MonitorWorkerTest, FirstPassComesOneIntervalAfterStart) {
    host.list = {kWeb01};
    host.answers["web01"] = {1};
    // The number of waits that elapse; the wait after them reports the stop. That last wait is
    // still in the trace, so a value of 1 shows two waits around one pass.
    host.waitsThatRunOut = 1;
    EXPECT_EQ(MonitorLoop(host), 0u);
    EXPECT_THAT(host.trace,
                ElementsAre("wait 900000", "switch", "list", "probe HTTP 80 web01", "wait 900000"));
}

// The stop is looked at before the interval is waited for, so a loop started with the flag already
// set leaves no event at all and still returns 0.
TEST_F(MonitorWorkerTest, FlagAtZeroEndsTheLoopBeforeAnyWait) {
    host.stopping = true;
    host.list = {kWeb01};
    EXPECT_EQ(MonitorLoop(host), 0u);
    EXPECT_THAT(host.trace, IsEmpty());
}

// An interval of zero does not skip the wait: it is called with 0 between passes, and that call is
// what ends this loop after the third pass.
TEST_F(MonitorWorkerTest, ZeroHoursZeroMinutesMakePassesFollowEachOther) {
    host.profile.WriteProfileString("TimeString", "HourString", "0");
    host.profile.WriteProfileString("TimeString", "MinutesString", "0");
    host.list = {kPing};
    host.waitsThatRunOut = 3;
    EXPECT_EQ(MonitorLoop(host), 0u);
    EXPECT_THAT(
        host.Events({"wait", "ping"}),
        ElementsAre("wait 0", "ping 0 PING 192.0.2.5 0", "wait 0", "ping 0 PING 192.0.2.5 0",
                    "wait 0", "ping 0 PING 192.0.2.5 0", "wait 0"));
}

// The hook stores 1 minute while the first pass is running. The wait already over used 900000; the
// next one reads the profile again and gets 60000, with the hour falling back to its own default
// of 0.
TEST_F(MonitorWorkerTest, IntervalIsReadAnewEveryCycle) {
    host.waitsThatRunOut = 2;
    host.afterEvent = [&](const std::string& event) {
        if (event == "list") host.profile.WriteProfileString("TimeString", "MinutesString", "1");
    };
    MonitorLoop(host);
    EXPECT_THAT(host.Events({"wait"}), ElementsAre("wait 900000", "wait 60000", "wait 60000"));
}

TEST_F(MonitorWorkerTest, FlagClearedDuringAPassEndsTheLoopBeforeTheNextWait) {
    host.list = {kWeb01};
    host.answers["web01"] = {1};
    // More waits than the test needs, so the flag set by the hook is the one thing that can end
    // the loop after the first probe.
    host.waitsThatRunOut = 5;
    host.afterEvent = [&](const std::string& event) {
        if (event.rfind("probe", 0) == 0) host.stopping = true;
    };
    EXPECT_EQ(MonitorLoop(host), 0u);
    EXPECT_THAT(host.Events({"wait", "probe"}), ElementsAre("wait 900000", "probe HTTP 80 web01"));
}

// ---- one pass -------------------------------------------------------------------------

TEST_F(MonitorWorkerTest, AnswerAtTheThirdAttemptCountsAsAnswered) {
    host.list = {kWeb01};
    host.logSwitch = 1;
    // One entry is used for each attempt, 0 for no answer and 1 for an answer. A pause follows a
    // failed attempt but not the successful one, hence three probes and two pauses.
    host.answers["web01"] = {0, 0, 1};
    RunMonitorPass(host);
    EXPECT_THAT(host.trace,
                ElementsAre("switch", "list", "probe HTTP 80 web01", "pause 1000",
                            "probe HTTP 80 web01", "pause 1000", "probe HTTP 80 web01",
                            "log 2024年1月5日 9:3:7 [成功] HTTP　|　80ポート　|　web01"));
}

// The target has no scripted answers, so each attempt fails. The order afterwards matters: the
// mail goes out before the message, which may wait for a person, and the log line comes last.
TEST_F(MonitorWorkerTest, TargetThatNeverAnswersIsTriedFiveTimesThenMailedShownAndLogged) {
    host.list = {kWeb02};
    host.logSwitch = 1;
    RunMonitorPass(host);
    std::vector<std::string> expected = {"switch", "list"};
    // The fifth failure is followed by a pause too, so ten events stand between the list and the
    // mail.
    for (int i = 0; i < 5; ++i) {
        expected.push_back("probe HTTPS 443 web02");
        expected.push_back("pause 1000");
    }
    expected.push_back("mail web02");
    expected.push_back(
        "message "
        "HTTPS　|　443ポート　|　web02のアドレスのサーバーは、落ちている可能性があります。");
    expected.push_back("log 2024年1月5日 9:3:7 [失敗] HTTPS　|　443ポート　|　web02");
    EXPECT_EQ(host.trace, expected);
}

// The mail tells the target's line as listed and the time of its fifth failed attempt, read
// before that attempt's pause: the eleventh event of the pass.
TEST_F(MonitorWorkerTest, TheMailTellsTheTargetLineAndWhenTheTargetWasFoundDown) {
    host.list = {kWeb02};
    RunMonitorPass(host);
    // An assertion that stops the test, because the lines below index the first element.
    ASSERT_EQ(host.MailContexts().size(), 1u);
    EXPECT_EQ(host.MailContexts()[0].targetLine, kWeb02);
    EXPECT_EQ(FailureTimeText(host.MailContexts()[0].failedAt), "2024/01/05 09:00:11");
    // Index 10 is the fifth attempt: switch and list take 0 and 1, and four pairs of probe and
    // pause take 2 to 9.
    EXPECT_EQ(host.trace[10], "probe HTTPS 443 web02");
}

// Nothing about a failure is carried from one pass to the next: a target that stays down is mailed
// and shown again after each interval.
TEST_F(MonitorWorkerTest, SameFailureInTwoPassesIsMailedAndShownTwice) {
    host.list = {kWeb01};
    host.waitsThatRunOut = 2;
    MonitorLoop(host);
    const std::string message =
        "message HTTP　|　80ポート　|　web01のアドレスのサーバーは、落ちている可能性があります。";
    EXPECT_THAT(host.Events({"wait", "mail", "message"}),
                ElementsAre("wait 900000", "mail web01", message, "wait 900000", "mail web01",
                            message, "wait 900000"));
}

// The log switch is handed over as the last argument, and the worker adds no log line of its own
// even when it is 1. Comparing the whole trace also proves that no probe, pause or mail happens
// for a PING line.
TEST_F(MonitorWorkerTest, PingLinesGoToKestpingWithTheLogSwitchAndNothingElse) {
    for (int logSwitch : {1, 0}) {
        SCOPED_TRACE(logSwitch);
        CFakeMonitorHost pingHost;
        pingHost.list = {kPing};
        pingHost.logSwitch = logSwitch;
        RunMonitorPass(pingHost);
        EXPECT_THAT(
            pingHost.trace,
            ElementsAre("switch", "list", "ping 0 PING 192.0.2.5 " + std::to_string(logSwitch)));
    }
}

TEST_F(MonitorWorkerTest, EmptyListMakesAPassThatDoesNothing) {
    RunMonitorPass(host);
    EXPECT_THAT(host.trace, ElementsAre("switch", "list"));
}

// The switch governs the log alone. web02 fails its attempts here and is still mailed.
TEST_F(MonitorWorkerTest, LogSwitchOffWritesNoLine) {
    host.list = {kWeb01, kWeb02};
    host.answers["web01"] = {1};
    RunMonitorPass(host);
    EXPECT_THAT(host.Events({"log"}), IsEmpty());
    EXPECT_THAT(host.Events({"mail"}), ElementsAre("mail web02"));
}

// Kinds are matched with their case, so "http" is skipped just like FTP, an empty line or one
// without a separator. A skipped line does not end the pass: the PING and HTTPS lines behind it
// are handled, and the path in "secure/status" stays part of the target.
TEST_F(MonitorWorkerTest, OtherKindsAndLinesWithoutSeparatorArePassedOver) {
    host.list = {"",
                 "http　|　80ポート　|　lower",
                 "FTP　|　21ポート　|　files",
                 "no separator here",
                 kPing,
                 "HTTPS　|　8443ポート　|　secure/status"};
    host.logSwitch = 1;
    host.answers["secure/status"] = {1};
    RunMonitorPass(host);
    EXPECT_THAT(
        host.Events({"probe", "ping", "log", "mail"}),
        ElementsAre("ping 0 PING 192.0.2.5 1", "probe HTTPS 8443 secure/status",
                    "log 2024年1月5日 9:3:7 [成功] HTTPS　|　8443ポート　|　secure/status"));
}

TEST_F(MonitorWorkerTest, LogSwitchIsTakenOnceAtTheStartOfThePass) {
    host.list = {kWeb01, kWeb01};
    host.answers["web01"] = {1, 1, 1, 1};
    host.logSwitch = 1;
    host.waitsThatRunOut = 2;
    // The switch is cleared after the first probe, before the first log line is due. A pass that
    // looked at the switch for each line would write nothing; one that keeps the value read at its
    // start writes both lines, and the second pass reads 0.
    host.afterEvent = [&](const std::string& event) {
        if (event.rfind("probe", 0) == 0) host.logSwitch = 0;  // cleared during the pass
    };
    MonitorLoop(host);
    EXPECT_EQ(host.Events({"log"}).size(), 2u);  // both lines of the first pass, none later
    EXPECT_EQ(host.Events({"probe"}).size(), 4u);
}

// The exception from the probe is caught inside the pass, so the loop goes on to its next wait and
// returns 0 in the end. kWeb02 stands after the broken line and is reached in neither pass, and
// the broken target is not treated as down: no mail, no message.
TEST_F(MonitorWorkerTest, ErrorEndsThePassAndTheNextPassStartsFromTheFirstLine) {
    host.list = {kWeb01, "HTTP　|　80ポート　|　broken", kWeb02};
    host.answers["web01"] = {1, 1};
    host.probeThrowsFor = "broken";
    host.waitsThatRunOut = 2;
    EXPECT_EQ(MonitorLoop(host), 0u);
    EXPECT_THAT(
        host.Events({"wait", "probe", "mail", "message"}),
        ElementsAre("wait 900000", "probe HTTP 80 web01", "probe HTTP 80 broken", "wait 900000",
                    "probe HTTP 80 web01", "probe HTTP 80 broken", "wait 900000"));
}

// The error that ends a pass is not swallowed: a balloon, and with logging on a log line, say
// where and what, once a run; no box waits for it. The same for each way a run is cut short.
TEST_F(MonitorWorkerTest, AnErrorThatEndsAPassIsToldOnceARunInTheLogAndTheTray) {
    struct Case {
        const char* name;
        bool unattended;
        const char* where;
    };
    for (const Case& c : {Case{"pass", false, "監視の回（no HTTP session）"},
                          Case{"unattended pass", true, "監視の回（no HTTP session）"}}) {
        SCOPED_TRACE(c.name);
        CFakeMonitorHost fresh;
        fresh.list = {kWeb01, "HTTP　|　80ポート　|　broken", kWeb02};
        fresh.answers["web01"] = {1, 1};
        fresh.probeThrowsFor = "broken";
        fresh.logSwitch = 1;
        // Both passes use the same host and fail at the same line, so a second report would show
        // up as a second log line or balloon. Each case takes a new host and must get its own
        // report.
        for (int pass = 0; pass < 2; ++pass) {
            if (c.unattended) {
                RunUnattendedPass(fresh);
            } else {
                RunMonitorPass(fresh);
            }
        }
        const std::string said =
            std::string("監視が途中でエラーのため止まり、残りの項目を確認していません：") + c.where;
        std::vector<std::string> logged;
        // Logging is on, so the answers of web01 leave [成功] lines as well; the filter keeps the
        // lines that report the error.
        for (const std::string& line : fresh.Events({"log"}))
            if (line.find("[確認不可]") != std::string::npos) logged.push_back(line);
        ASSERT_THAT(logged, SizeIs(1)) << "once a run, not once a pass";
        EXPECT_NE(logged[0].find(said), std::string::npos) << logged[0];
        const std::vector<std::string> balloons = fresh.Events({"balloon"});
        ASSERT_THAT(balloons, SizeIs(1));
        EXPECT_NE(balloons[0].find("監視が途中で止まりました: " + said), std::string::npos)
            << balloons[0];
        EXPECT_THAT(fresh.Events({"message"}), IsEmpty());
    }
}

TEST_F(MonitorWorkerTest, AProfileThatCannotBeReadIsToldAndTheDefaultsAreUsed) {
    host.profileThrows = true;
    // The first wait already reports the stop, so no pass runs and the balloon can come from
    // nothing but reading the interval.
    host.waitsThatRunOut = 0;
    EXPECT_EQ(MonitorLoop(host), 0u);
    EXPECT_THAT(host.Events({"wait"}), ElementsAre("wait 900000"));
    const std::vector<std::string> balloons = host.Events({"balloon"});
    ASSERT_THAT(balloons, SizeIs(1));
    EXPECT_NE(balloons[0].find("設定の読み込み（"), std::string::npos) << balloons[0];
}

// The probe of web01 succeeds and writing its log line throws. That is handled like a throwing
// probe: the rest of the list, here kWeb02, is left for a later pass.
TEST_F(MonitorWorkerTest, LogThatCannotBeWrittenEndsThePass) {
    host.list = {kWeb01, kWeb02};
    host.answers["web01"] = {1};
    host.logSwitch = 1;
    host.logThrows = true;
    RunMonitorPass(host);
    EXPECT_THAT(host.Events({"probe"}), ElementsAre("probe HTTP 80 web01"));
}

// ---- targets that cannot be examined ---------------------------------------------------

// Nothing was asked: no retry, pause, mail, message or log line for it; the host is told, and
// the rest of the pass goes on.
TEST_F(MonitorWorkerTest, TargetThatCannotBeProbedIsToldAndThePassGoesOn) {
    host.list = {kWeb01, kPing, kWeb02};
    // Unlike an answer of 0, which costs up to five attempts, and unlike a throwing probe, which
    // ends the pass, this outcome gives up one target after a single attempt.
    host.cannotProbe = {"web01"};
    host.answers["web02"] = {1};
    host.logSwitch = 1;
    RunMonitorPass(host);
    EXPECT_THAT(host.trace,
                ElementsAre("switch", "list", "probe HTTP 80 web01", "unexamined http",
                            "ping 0 PING 192.0.2.5 1", "probe HTTPS 443 web02",
                            "log 2024年1月5日 9:3:7 [成功] HTTPS　|　443ポート　|　web02"));
}

// Of the three outcomes, kNotStarted alone is told to the host as unexamined. A line passed over
// leaves the same trace as an answered one, and in each case web01 is still probed.
TEST_F(MonitorWorkerTest, KestpingThatCannotBeStartedIsToldAndThePassGoesOn) {
    struct Case {
        PingRun run;
        std::vector<std::string> expected;
    } cases[] = {
        {PingRun::kNotStarted,
         {"switch", "list", "ping 0 PING 192.0.2.5 0", "unexamined ping", "probe HTTP 80 web01"}},
        // A line too long for Kestping's command line has always been passed over.
        {PingRun::kPassedOver,
         {"switch", "list", "ping 0 PING 192.0.2.5 0", "probe HTTP 80 web01"}},
        {PingRun::kAnswered, {"switch", "list", "ping 0 PING 192.0.2.5 0", "probe HTTP 80 web01"}},
    };
    for (const Case& c : cases) {
        CFakeMonitorHost pingHost;
        pingHost.list = {kPing, kWeb01};
        pingHost.pingRun = c.run;
        pingHost.answers["web01"] = {1};
        RunMonitorPass(pingHost);
        EXPECT_EQ(pingHost.trace, c.expected) << static_cast<int>(c.run);
    }
}

// ---- shutdown -------------------------------------------------------------------------

TEST_F(MonitorWorkerTest, ShutdownDuringTheWaitStartsNoPass) {
    host.list = {kWeb01};
    host.waitsThatRunOut = 0;
    EXPECT_EQ(MonitorLoop(host), 0u);
    EXPECT_THAT(host.trace, ElementsAre("wait 900000"));
}

TEST_F(MonitorWorkerTest, ShutdownDuringThePausesDropsTheTargetAndEndsThePass) {
    host.list = {kWeb01, kWeb02};
    host.logSwitch = 1;
    // Two waits more than are used. The stop set in the second pause ends the loop before another
    // wait, with no third attempt, mail or log line for web01 and no probe of kWeb02.
    host.waitsThatRunOut = 3;
    int pauses = 0;
    host.afterEvent = [&](const std::string& event) {
        if (event == "pause 1000" && ++pauses == 2) host.stopping = true;
    };
    EXPECT_EQ(MonitorLoop(host), 0u);
    EXPECT_THAT(host.trace, ElementsAre("wait 900000", "switch", "list", "probe HTTP 80 web01",
                                        "pause 1000", "probe HTTP 80 web01", "pause 1000"));
}

// The stop is checked again once the mail is sent, so a shutdown is not held up by a message box.
// The "probe HTTPS" filter would show an attempt on kWeb02, while the expected HTTP attempts on
// web01 stay out of the comparison.
TEST_F(MonitorWorkerTest, ShutdownWhileMailingShowsNoMessage) {
    host.list = {kWeb01, kWeb02};
    host.logSwitch = 1;
    host.afterEvent = [&](const std::string& event) {
        if (event == "mail web01") host.stopping = true;
    };
    RunMonitorPass(host);
    EXPECT_THAT(host.Events({"mail", "message", "log", "probe HTTPS"}), ElementsAre("mail web01"));
}

// A stop that arrives while one target is being handled is noticed before the next one starts, so
// web01 is not probed.
TEST_F(MonitorWorkerTest, ShutdownBetweenTargetsLeavesTheRestUnexamined) {
    host.list = {kPing, kWeb01};
    host.afterEvent = [&](const std::string& event) {
        if (event.rfind("ping", 0) == 0) host.stopping = true;
    };
    RunMonitorPass(host);
    EXPECT_THAT(host.trace, ElementsAre("switch", "list", "ping 0 PING 192.0.2.5 0"));
}

}  // namespace
