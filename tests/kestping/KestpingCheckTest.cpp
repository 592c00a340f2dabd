// Kestping's decisions with a scripted host: what is checked, mailed (with the PING line and
// the time it was found down), shown and logged, in which order, and the exit code.
#include "kestping/KestpingCheck.h"
#include "notify/NoticeTexts.h"
#include "tests/support/RecordingChannel.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Written as bytes, so the expected text does not depend on how this source is read. The bar is no
// hex digit and therefore ends the escape before it.
const char kSeparator[] = "\x81\x40|\x81\x40";  // "　|　"
// The ends of the two box texts: this one says the server may be down, the next that the
// connection succeeded. What stands before them differs by mode, so the tests put it there
// themselves.
const char kDown[] = "のアドレスのサーバーは、落ちている可能性があります。";
const char kUp[] = "のサーバーへの接続は、成功しました。";

// Records every call, and every mail, box and log line told through the real notifier, as one
// line of text; echoes answer from a script (missing = no reply).
class CScriptedHost : public IKestpingHost {
public:
    bool resolves = true;
    // Echo takes replies from the front. A test that sets none gets a host that resolves but does
    // not answer.
    std::deque<bool> echoReplies;
    bool logThrows = false;
    // One list for all kinds of events, so comparing it whole checks the order and also that
    // nothing else happened.
    std::vector<std::string> calls;

    // The callbacks given to the channels capture this host, so it has to stay where it was built;
    // a copy would record into the first one's list.
    CScriptedHost() {
        const auto record = [this](const std::string& line) { calls.push_back(line); };
        m_notifier.Add(
            kMailChannel,
            std::make_shared<CRecordingChannel>(kMailChannel, record, [](const CNotice& notice) {
                return std::vector<std::string>{"mail " + notice.address + " / " + notice.line +
                                                " / " + FailureTimeText(notice.foundAt)};
            }));
        m_notifier.Add(
            kBoxChannel,
            std::make_shared<CRecordingChannel>(kBoxChannel, record, [](const CNotice& notice) {
                return std::vector<std::string>{"box " + NoticeBoxText(notice)};
            }));
        m_notifier.Add(
            kLogChannel,
            std::make_shared<CRecordingChannel>(kLogChannel, record, [this](const CNotice& notice) {
                // The line as the log holds it, then the write fails.
                std::vector<std::string> lines;
                // A notice that carries its own log time is written with it; the others get the
                // fixed 2024-01-05 9:3:7, which is also the default of Log below. The expected
                // text thus shows which of the two a mode uses.
                for (const CNoticeLogLine& line : NoticeLogLines(notice))
                    lines.push_back("log " + FormatResultLogLine(line.mark, line.text,
                                                                 notice.loggedAt.value_or(LocalTime{
                                                                     2024, 1, 5, 9, 3, 7})));
                // The throw keeps the lines from being returned to the channel, so they are put
                // into the list here. A test can then see that the log was tried.
                if (logThrows) {
                    calls.insert(calls.end(), lines.begin(), lines.end());
                    throw std::runtime_error("log folder gone");
                }
                return lines;
            }));
    }

    bool Resolve(const std::string& address) override {
        calls.push_back("resolve " + address);
        return resolves;
    }
    // Nothing is sent and nothing waits; the wait asked for is recorded, so the tests can check
    // it.
    bool Echo(unsigned waitMilliseconds) override {
        calls.push_back("echo " + std::to_string(waitMilliseconds));
        if (echoReplies.empty()) return false;
        const bool reply = echoReplies.front();
        echoReplies.pop_front();
        return reply;
    }
    void Pause(unsigned milliseconds) override {
        calls.push_back("pause " + std::to_string(milliseconds));
    }
    // A second on for every call before it: the mail's time tells when the clock was read.
    CMailTime LocalTimeNow() override {
        // Reading the clock adds no entry of its own. After one resolve and five pairs of echo and
        // pause the list holds 11 entries, so the second is 11.
        CMailTime time;
        time.year = 2026;
        time.month = 12;
        time.day = 24;
        time.hour = 20;
        time.minute = 31;
        time.second = static_cast<int>(calls.size());
        return time;
    }
    // The real notifier, so the checks run through its own handling of channels, including one
    // that throws.
    CNotifier& Notifier() override { return m_notifier; }
    void WriteError(const std::string& text) override { calls.push_back("error " + text); }

private:
    CNotifier m_notifier;
};

// The day's log line of a PING host that answered ("[成功]") or did not, dated by the log.
std::string Log(bool up, const std::string& address, const char* when = "2024年1月5日 9:3:7") {
    // Numbers in a log line are not padded, so 9:03:07 stands as 9:3:7. A test passes `when` if
    // the notice brings its own time.
    return std::string("log ") + when + (up ? " [成功] PING" : " [失敗] PING") + kSeparator +
           address;
}

using Calls = std::vector<std::string>;

// The mail for `address`, its PING line and the time read after `callsBefore` calls.
std::string Mail(const std::string& address, int callsBefore) {
    // Room for the colon, two digits and the closing zero. The mail pads its seconds where the log
    // does not: 4 calls give ":04" here but "20:31:4" in a log line.
    char time[8];
    std::snprintf(time, sizeof time, ":%02d", callsBefore);
    return "mail " + address + " / PING" + kSeparator + address + " / 2026/12/24 20:31" + time;
}

// Writes out a run of equal steps, such as the five failed echoes with their pauses; zero times
// gives an empty list.
Calls Repeat(const Calls& block, int times) {
    Calls all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), block.begin(), block.end());
    return all;
}

// Puts single steps and repeated blocks together into one expected list, in the order given.
Calls Join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// ---- the command line

struct BadLine {
    // Says what is wrong with the line and also becomes part of the test's name, so two entries
    // need different texts.
    const char* why;
    std::vector<std::string> arguments;
};

class BadCommandLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadCommandLine, WritesUsageAndDoesNothingElse) {
    CScriptedHost host;
    EXPECT_EQ(RunKestping(host, GetParam().arguments), kKestpingBadCommandLine);
    // The usage text is the only entry, so no address was resolved and no mail, box or log line
    // was made.
    EXPECT_EQ(host.calls, Calls{std::string("error ") + kKestpingUsage});
    KestpingRequest request;
    // The parser is asked directly as well, so the refusal is shown to be its own and not only
    // that of the run.
    EXPECT_FALSE(ParseKestpingArguments(GetParam().arguments, request));
}

INSTANTIATE_TEST_SUITE_P(
    EveryForm, BadCommandLine,
    ::testing::Values(BadLine{"none", {}}, BadLine{"three", {"0", "PING", "127.0.0.1"}},
                      BadLine{"five", {"0", "PING", "127.0.0.1", "1", "1"}},
                      BadLine{"mode 4", {"4", "PING", "127.0.0.1", "0"}},
                      BadLine{"mode empty", {"", "PING", "127.0.0.1", "0"}},
                      BadLine{"mode 00", {"00", "PING", "127.0.0.1", "0"}},
                      BadLine{"mode with blank", {"0 ", "PING", "127.0.0.1", "0"}},
                      BadLine{"kind lower case", {"0", "ping", "127.0.0.1", "0"}},
                      BadLine{"kind HTTP", {"1", "HTTP", "127.0.0.1", "0"}},
                      BadLine{"kind empty", {"1", "", "127.0.0.1", "0"}},
                      BadLine{"address empty", {"0", "PING", "", "1"}},
                      BadLine{"log flag 2", {"0", "PING", "127.0.0.1", "2"}},
                      BadLine{"log flag empty", {"0", "PING", "127.0.0.1", ""}},
                      BadLine{"log flag -1", {"0", "PING", "127.0.0.1", "-1"}}),
    [](const ::testing::TestParamInfo<BadLine>& info) {
        std::string name;
        // GoogleTest takes only letters, digits and underscores in these names, so "log flag -1"
        // becomes "log_flag__1". The cast matters because isalnum is undefined for negative char
        // values.
        for (const char c : std::string(info.param.why))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// The command line as Tovrel and people write it, split as CommandLineToArgvW splits it.
TEST(KestpingCommandLine, SplitByTheWindowsRules) {
    using Args = std::vector<std::wstring>;
    struct Case {
        const wchar_t* line;
        Args expected;
    };
    // The first word is the program name and is dropped; a line that begins with a blank has an
    // empty one, so its first word is already an argument. In the case of four quotes before x,
    // the first opens a group, the next two give one quote and end it, and the fourth opens
    // another that takes in the blank and the x: one argument, not two.
    const Case cases[] = {
        // Tovrel's own: no program name, a blank first.
        {L" 0 PING 127.0.0.1 1", {L"0", L"PING", L"127.0.0.1", L"1"}},
        {L"", {}},
        {L" ", {}},
        {L"Kestping.exe", {}},
        {L"C:\\Tovrel\\Kestping.exe 1 PING host 0", {L"1", L"PING", L"host", L"0"}},
        // A quoted program name ends at its quote, blanks and backslashes included.
        {L"\"C:\\Program Files (x86)\\Tovrel\\Kestping.exe\" 0 PING h 0",
         {L"0", L"PING", L"h", L"0"}},
        {L"\"C:\\a b\\\"x 1", {L"x", L"1"}},
        // Tabs and runs of blanks separate; nothing trails.
        {L" 0\tPING  \t h 0 \t", {L"0", L"PING", L"h", L"0"}},
        // Quotes group and vanish; "" is an empty argument, not none.
        {L" 0 PING \"\" 1", {L"0", L"PING", L"", L"1"}},
        {L" \"0 \" PING", {L"0 ", L"PING"}},
        {L" a\"b c\"d e", {L"ab cd", L"e"}},
        {L" \"open", {L"open"}},
        // "" inside quotes is one quote and ends the group.
        {L" \"a\"\"b\" c", {L"a\"b c"}},
        {L" \"\"\"\" x", {L"\" x"}},
        {L" \"\"\"a\"\"\" x", {L"\"a\"", L"x"}},
        // Backslashes: literal unless before a quote; 2n + 1 of them escape it.
        {L" a\\b a\\\\b", {L"a\\b", L"a\\\\b"}},
        {L" a\\\"b", {L"a\"b"}},
        {L" a\\\\\"b c\"", {L"a\\b c"}},
        {L" a\\\\\\\"b", {L"a\\\"b"}},
        {L" \"a\\\\\" b", {L"a\\", L"b"}},
        // Code page 932 text stays whole: its trail bytes are no business of the split.
        {L" 0 PING \u30b5\u30fc\u30d0\u30fc.test 0",
         {L"0", L"PING", L"\u30b5\u30fc\u30d0\u30fc.test", L"0"}},
    };
    for (const Case& c : cases) {
        std::string trace;
        // The message is narrow text, so each wide character beyond ASCII is shown as a question
        // mark; the comparison itself uses the full line.
        for (const wchar_t* p = c.line; *p; ++p) trace += *p < 128 ? static_cast<char>(*p) : '?';
        SCOPED_TRACE("command line [" + trace + "]");
        EXPECT_EQ(SplitCommandLine(c.line), c.expected);
    }
}

TEST(KestpingArguments, TheFourOfEveryGoodCommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        bool manual;
        bool unattended;
        int logFlag;
        // Has a default so that the rows of the modes "0" to "2" can leave it out; only mode "3"
        // sets it.
        bool quiet = false;
    };
    const Case cases[] = {
        {{"0", "PING", "127.0.0.1", "0"}, false, false, 0},
        {{"0", "PING", "127.0.0.1", "1"}, false, false, 1},
        {{"1", "PING", "127.0.0.1", "0"}, true, false, 0},
        {{"1", "PING", "127.0.0.1", "1"}, true, false, 1},
        {{"2", "PING", "127.0.0.1", "0"}, false, true, 0},
        {{"2", "PING", "127.0.0.1", "1"}, false, true, 1},
        {{"3", "PING", "127.0.0.1", "0"}, false, false, 0, true},
        {{"3", "PING", "127.0.0.1", "1"}, false, false, 1, true},
    };
    for (const Case& c : cases) {
        // A fresh request for each row, so a flag set by an earlier row cannot hide one the parser
        // failed to set.
        KestpingRequest request;
        ASSERT_TRUE(ParseKestpingArguments(c.arguments, request))
            << c.arguments[0] << c.arguments[3];
        EXPECT_EQ(request.manual, c.manual);
        EXPECT_EQ(request.unattended, c.unattended);
        EXPECT_EQ(request.quiet, c.quiet);
        EXPECT_EQ(request.logFlag, c.logFlag);
        EXPECT_EQ(request.address, "127.0.0.1");
    }
    // The address is taken as it came: blanks, quotes and double-byte text included.
    KestpingRequest request;
    // The last byte, 0x7C, is the trail byte of a double-byte character but equals the ASCII bar,
    // so the address must not be cut or changed there.
    ASSERT_TRUE(ParseKestpingArguments({"0", "PING", "web 01\"\x83\x7C", "0"}, request));
    EXPECT_EQ(request.address, "web 01\"\x83\x7C");
}

// ---- the texts, byte for byte

TEST(KestpingTexts, TheTargetLine) {
    // The expected bytes below are split before the address because a hex escape takes in each hex
    // digit after it: the 127 would otherwise become part of \x40.
    const std::string a = "127.0.0.9";
    EXPECT_EQ(PingTargetLine(a), std::string("PING") + kSeparator + a);
    EXPECT_EQ(PingTargetLine(a),
              "PING\x81\x40\x7C\x81\x40"
              "127.0.0.9");
}

// ---- mode "0", the periodic worker

const Calls kFailedEchoWithPause = {"echo 1000", "pause 1000"};

TEST(KestpingWorker, FirstReplyIsUpNoBoxNoMail) {
    CScriptedHost host;
    host.echoReplies = {true};
    EXPECT_EQ(RunKestping(host, {"0", "PING", "127.0.0.1", "0"}), kKestpingUp);
    // A reply ends the echoes at once, without a pause after it.
    EXPECT_EQ(host.calls, (Calls{"resolve 127.0.0.1", "echo 1000"}));
}

TEST(KestpingWorker, ReplyAtTheFifthEchoIsUpAfterFourPauses) {
    CScriptedHost host;
    // The fifth echo is the worker's last, so this is the latest reply that still counts as up.
    host.echoReplies = {false, false, false, false, true};
    EXPECT_EQ(RunKestping(host, {"0", "PING", "h", "1"}), kKestpingUp);
    EXPECT_EQ(
        host.calls,
        Join({{"resolve h"}, Repeat(kFailedEchoWithPause, 4), {"echo 1000"}, {Log(true, "h")}}));
}

TEST(KestpingWorker, NoReplyIsMailThenBoxThenLogLine) {
    CScriptedHost host;
    EXPECT_EQ(RunKestping(host, {"0", "PING", "127.0.0.9", "1"}), kKestpingDown);
    // The pause follows the fifth failed echo too. That makes 1 + 5 * 2 = 11 calls before the
    // clock is read, hence the mail's second of 11.
    EXPECT_EQ(host.calls, Join({{"resolve 127.0.0.9"},
                                Repeat(kFailedEchoWithPause, 5),
                                {Mail("127.0.0.9", 11),
                                 std::string("box PING") + kSeparator + "127.0.0.9" + kDown,
                                 Log(false, "127.0.0.9")}}));
}

TEST(KestpingWorker, LogFlagZeroWritesNothing) {
    for (const bool up : {true, false}) {
        CScriptedHost host;
        if (up) host.echoReplies = {true};
        EXPECT_EQ(RunKestping(host, {"0", "PING", "h", "0"}), up ? kKestpingUp : kKestpingDown);
        // rfind with position 0 asks whether the entry begins with "log", so a "log" further
        // inside a text does not count.
        for (const std::string& call : host.calls) EXPECT_NE(call.rfind("log", 0), 0u) << call;
    }
}

TEST(KestpingWorker, UnresolvedAddressIsDownWithoutAnEcho) {
    CScriptedHost host;
    host.resolves = false;
    host.echoReplies = {true};  // would answer, but there is nobody to send to
    EXPECT_EQ(RunKestping(host, {"0", "PING", "nohost.invalid", "1"}), kKestpingDown);
    // The resolve is the one call before the clock is read, so the mail bears second 1.
    EXPECT_EQ(host.calls, (Calls{"resolve nohost.invalid", Mail("nohost.invalid", 1),
                                 std::string("box PING") + kSeparator + "nohost.invalid" + kDown,
                                 Log(false, "nohost.invalid")}));
}

TEST(KestpingWorker, LogLineThatCannotBeWrittenChangesNothingElse) {
    CScriptedHost host;
    host.logThrows = true;
    // Failing at the resolve leaves out the echoes and leads straight to the notices.
    host.resolves = false;
    EXPECT_EQ(RunKestping(host, {"0", "PING", "h", "1"}), kKestpingDown);
    ASSERT_FALSE(host.calls.empty());
    // The failing log comes last, after the mail and the box, and the exit code still says down.
    EXPECT_EQ(host.calls.back(), Log(false, "h"));
}

// ---- mode "2", the worker of the unattended mode: nothing may wait for a person

// The log line bears the moment the host was found down, whenever the mail lets it be written.
TEST(KestpingUnattended, DownIsTheMailAndTheLogLineOfTheMomentItWasFoundAndNoBox) {
    CScriptedHost host;
    EXPECT_EQ(RunKestping(host, {"2", "PING", "127.0.0.9", "1"}), kKestpingDown);
    // Mail and log line share second 11. A clock read again after the mail had been recorded would
    // give 12, so both must come from the same reading.
    EXPECT_EQ(host.calls,
              Join({{"resolve 127.0.0.9"},
                    Repeat(kFailedEchoWithPause, 5),
                    {Mail("127.0.0.9", 11), Log(false, "127.0.0.9", "2026年12月24日 20:31:11")}}));
}

TEST(KestpingUnattended, UpIsTheLogLineAloneAndEitherFlagShowsNothing) {
    CScriptedHost host;
    host.echoReplies = {false, true};
    EXPECT_EQ(RunKestping(host, {"2", "PING", "h", "1"}), kKestpingUp);
    // Resolve, failed echo, pause and answered echo are four calls, so the log line bears second
    // 4.
    EXPECT_EQ(host.calls, Join({{"resolve h"},
                                kFailedEchoWithPause,
                                {"echo 1000", Log(true, "h", "2026年12月24日 20:31:4")}}));
    for (const bool up : {true, false}) {
        CScriptedHost quiet;
        if (up) quiet.echoReplies = {true};
        quiet.logThrows = true;  // a lost line stops nothing either
        EXPECT_EQ(RunKestping(quiet, {"2", "PING", "h", "0"}), up ? kKestpingUp : kKestpingDown);
        for (const std::string& call : quiet.calls) {
            EXPECT_NE(call.rfind("box", 0), 0u) << call;
            EXPECT_NE(call.rfind("log", 0), 0u) << call;
        }
        // With no box and no log line, the run ends with the answered echo when up, and with the
        // mail when down.
        EXPECT_EQ(quiet.calls.back().rfind(up ? "echo" : "mail", 0), 0u) << quiet.calls.back();
    }
}

// ---- mode "3": the worker's echoes alone, the outcome told by Tovrel

TEST(KestpingQuiet, TheFiveEchoesAndTheExitCodeAloneWhateverTheFlag) {
    for (const char* flag : {"0", "1"}) {
        CScriptedHost down;
        EXPECT_EQ(RunKestping(down, {"3", "PING", "127.0.0.9", flag}), kKestpingDown);
        // The same echoes and pauses as in mode "0", the last pause included, but no mail, box or
        // log line after them, even with the log flag set.
        EXPECT_EQ(down.calls, Join({{"resolve 127.0.0.9"}, Repeat(kFailedEchoWithPause, 5)}));

        CScriptedHost up;
        up.echoReplies = {false, false, true};
        EXPECT_EQ(RunKestping(up, {"3", "PING", "h", flag}), kKestpingUp);
        EXPECT_EQ(up.calls, Join({{"resolve h"}, Repeat(kFailedEchoWithPause, 2), {"echo 1000"}}));

        CScriptedHost unresolved;
        unresolved.resolves = false;
        EXPECT_EQ(RunKestping(unresolved, {"3", "PING", "nohost.invalid", flag}), kKestpingDown);
        // Even the failed resolve is told by the exit code alone.
        EXPECT_EQ(unresolved.calls, Calls{"resolve nohost.invalid"});
    }
}

// ---- mode "1", the manual check

TEST(KestpingManual, UpShowsTheSuccessBoxOnly) {
    CScriptedHost host;
    host.echoReplies = {false, true};
    EXPECT_EQ(RunKestping(host, {"1", "PING", "127.0.0.1", "0"}), kKestpingUp);
    // Unlike the worker, the manual check goes from a failed echo to the next without a pause, and
    // it shows a box for success as well.
    EXPECT_EQ(host.calls, (Calls{"resolve 127.0.0.1", "echo 1000", "echo 1000",
                                 std::string("box PING") + kSeparator + "127.0.0.1" + kUp}));
}

TEST(KestpingManual, ThreeEchoesWithoutPausesThenMailThenBox) {
    CScriptedHost host;
    EXPECT_EQ(RunKestping(host, {"1", "PING", "127.0.0.9", "0"}), kKestpingDown);
    // One resolve and three echoes make the mail's second 4. The box for a host that is down names
    // the bare address here, while the worker's box has the PING line.
    EXPECT_EQ(host.calls, (Calls{"resolve 127.0.0.9", "echo 1000", "echo 1000", "echo 1000",
                                 Mail("127.0.0.9", 4), std::string("box 127.0.0.9") + kDown}));
}

TEST(KestpingManual, NeverLogsWhateverTheFlag) {
    for (const bool up : {true, false}) {
        CScriptedHost host;
        if (up) host.echoReplies = {true};
        // The log flag is 1, the value that makes modes "0" and "2" write a line, so its absence
        // here comes from the mode.
        RunKestping(host, {"1", "PING", "h", "1"});
        for (const std::string& call : host.calls) EXPECT_NE(call.rfind("log", 0), 0u) << call;
    }
}

TEST(KestpingManual, UnresolvedAddressIsMailedAndShown) {
    CScriptedHost host;
    host.resolves = false;
    EXPECT_EQ(RunKestping(host, {"1", "PING", "nohost.invalid", "0"}), kKestpingDown);
    // No echo is tried for a name that does not resolve, and the box has the same text as for a
    // host that did not answer.
    EXPECT_EQ(host.calls, (Calls{"resolve nohost.invalid", Mail("nohost.invalid", 1),
                                 std::string("box nohost.invalid") + kDown}));
}

}  // namespace
