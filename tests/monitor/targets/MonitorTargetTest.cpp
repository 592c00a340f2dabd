// A list line read once into the target that the worker and the manual check hand on.
#include "monitor/MonitorTarget.h"

#include "monitor/TargetLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds list lines to ParseMonitorTarget and ParseMonitorTargets and checks the kind, port text,
// address and probe target that come out. HTTP and HTTPS results are held against written-out
// values and against SplitTargetLine and MakeProbeTarget run by hand on the same line, so the two
// ways cannot drift apart. A line of no known kind gives an empty optional by itself and is
// dropped from a list. The tests share no state.
TEST(MonitorTargetTest, HttpAndHttpsLinesGiveTheirPartsAndWhereTheProbeGoes) {
    struct Case {
        std::string line;
        TargetKind kind;
        const char* portText;
        const char* address;
        bool reachable;
        const char* server;
        const char* object;
        // The number the probe connects to, not the text: " 81x" gives 81, "" gives 80 for HTTP,
        // "0" gives 443 for HTTPS, and both unreachable rows carry 0.
        int port;
    } cases[] = {
        {"HTTP　|　80ポート　|　web01", TargetKind::kHttp, "80", "web01", true, "web01", "/", 80},
        {"HTTPS　|　443ポート　|　web02/status/check", TargetKind::kHttps, "443",
         "web02/status/check", true, "web02", "/status/check", 443},
        // The port is read like atoi; 0 stands for the scheme's default.
        {"HTTP　|　 81xポート　|　web01", TargetKind::kHttp, " 81x", "web01", true, "web01", "/",
         81},
        {"HTTPS　|　0ポート　|　web01", TargetKind::kHttps, "0", "web01", true, "web01", "/", 443},
        {"HTTP　|　ポート　|　web01", TargetKind::kHttp, "", "web01", true, "web01", "/", 80},
        {"HTTP　|　65536ポート　|　web01", TargetKind::kHttp, "65536", "web01", false, "web01", "/",
         0},
        // No "ポート": everything behind the separator is the port text, and no address.
        {"HTTP　|　8080", TargetKind::kHttp, "8080", "", false, "", "/", 0},
        // An address holding "|" and "ポ" reads back whole.
        {"HTTP　|　80ポート　|　a|ポ/x", TargetKind::kHttp, "80", "a|ポ/x", true, "a|ポ", "/x", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<MonitorTarget> target = ParseMonitorTarget(c.line);
        // Stops here on an empty optional, since the checks below dereference it.
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->kind, c.kind);
        EXPECT_EQ(target->line, c.line);
        EXPECT_EQ(target->portText, c.portText);
        EXPECT_EQ(target->address, c.address);
        EXPECT_EQ(target->probe.reachable, c.reachable);
        EXPECT_EQ(target->probe.secure, c.kind == TargetKind::kHttps);
        EXPECT_EQ(target->probe.server, c.server);
        EXPECT_EQ(target->probe.object, c.object);
        EXPECT_EQ(target->probe.port, c.port);
        // The same as splitting the line and making the probe's target by hand.
        const TargetParts parts = SplitTargetLine(c.line);
        EXPECT_EQ(KindText(target->kind), parts.kind);
        const ProbeTarget probe = MakeProbeTarget(parts.address, parts.port, parts.kind);
        EXPECT_EQ(target->probe.port, probe.port);
        EXPECT_EQ(target->probe.object, probe.object);
    }
}

TEST(MonitorTargetTest, PingLinesCarryTheHostAndNoProbe) {
    const std::optional<MonitorTarget> target = ParseMonitorTarget("PING　|　192.0.2.5");
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->kind, TargetKind::kPing);
    EXPECT_EQ(target->address, "192.0.2.5");
    EXPECT_EQ(target->portText, "");
    // An unreachable probe is normal for a ping target, so code must look at the kind before it
    // takes this flag as a bad address.
    EXPECT_FALSE(target->probe.reachable);
    EXPECT_EQ(target->line, "PING　|　192.0.2.5");
}

TEST(MonitorTargetTest, OtherKindsAndLinesWithoutABarGiveNothing) {
    // Kinds match whole and in exact case, so "http" and "HTTPX" both fail. The last line has a
    // bar but not the wide blanks around it, so it does not split.
    for (const std::string line :
         {"", "no separator here", "http　|　80ポート　|　lower", "FTP　|　21ポート　|　files",
          "HTTPX　|　80ポート　|　x", "　|　80ポート　|　nokind", "PING|192.0.2.5"}) {
        EXPECT_FALSE(ParseMonitorTarget(line).has_value()) << line;
    }
}

TEST(MonitorTargetTest, AListKeepsFileOrderAndPassesOverTheRest) {
    const std::vector<std::string> lines = {"HTTPS　|　443ポート　|　b", "junk", "PING　|　a", "",
                                            "HTTP　|　80ポート　|　a"};
    const std::vector<MonitorTarget> targets = ParseMonitorTargets(lines);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0].line, lines[0]);
    EXPECT_EQ(targets[1].line, lines[2]);
    EXPECT_EQ(targets[2].line, lines[4]);
    EXPECT_EQ(targets[1].kind, TargetKind::kPing);
    EXPECT_TRUE(ParseMonitorTargets({}).empty());
}

TEST(MonitorTargetTest, KindTextsAreTheListsOwn) {
    EXPECT_STREQ(KindText(TargetKind::kHttp), kKindHttp);
    EXPECT_STREQ(KindText(TargetKind::kHttps), kKindHttps);
    EXPECT_STREQ(KindText(TargetKind::kPing), kKindPing);
}

}  // namespace
