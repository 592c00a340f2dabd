// TCP targets in the list: their line, what it is read into, where the connection goes, and a
// list file that holds them beside the other kinds.
#include "monitor/MonitorTarget.h"
#include "monitor/TargetFile.h"
#include "monitor/TargetLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kSeparatorBytes = "\x81\x40\x7C\x81\x40";
const std::string kPortSuffixBytes = "\x83\x7C\x81\x5B\x83\x67" + kSeparatorBytes;

TEST(TcpTargetTest, TheLineIsAnHttpLineWithTheKindTcp) {
    EXPECT_EQ(std::string(kKindTcp), "TCP");
    EXPECT_EQ(BuildTargetLine(kKindTcp, "22", "db01"),
              "TCP" + kSeparatorBytes + "22" + kPortSuffixBytes + "db01");
    for (const char* address : {"db01", "192.0.2.7", "::1", "a|ポ"}) {
        const TargetParts parts = SplitTargetLine(BuildTargetLine(kKindTcp, "5432", address));
        EXPECT_EQ(parts.kind, "TCP");
        EXPECT_EQ(parts.port, "5432");
        EXPECT_EQ(parts.address, address);
    }
    // Compared exactly, like the other kinds.
    EXPECT_EQ(SplitTargetLine("tcp　|　22ポート　|　db01").port, "");
}

TEST(TcpTargetTest, AddressAndPortTextGiveHostAndPort) {
    struct Case {
        const char* address;
        const char* port;
        bool reachable;
        const char* host;
        int portNumber;
    } cases[] = {
        {"db01", "22", true, "db01", 22},
        {"192.0.2.7", "65535", true, "192.0.2.7", 65535},
        {"::1", "1", true, "::1", 1},
        {"[::1]", "80", true, "::1", 80},    // as in a URL
        {"[]", "80", true, "[]", 80},        // nothing inside: left for the resolver to refuse
        {"db01", " 25x", true, "db01", 25},  // read like atoi
        {"db01", "0", false, "db01", 0},     // no default port
        {"db01", "", false, "db01", 0},
        {"db01", "65536", false, "db01", 0},
        {"db01", "-22", false, "db01", 0},
        {"db01/x", "22", false, "db01/x", 0},  // a hand-written path: nothing to connect to
        {"", "22", false, "", 0},
        {"[ソ]", "22", true, "[ソ]", 22},  // "]" may be a trail byte: no brackets taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " port " + c.port);
        const TcpTarget target = MakeTcpTarget(c.address, c.port);
        EXPECT_EQ(target.reachable, c.reachable);
        EXPECT_EQ(target.host, c.host);
        EXPECT_EQ(target.port, c.portNumber);
    }
}

TEST(TcpTargetTest, ALineIsReadOnceIntoItsTarget) {
    const std::optional<MonitorTarget> target = ParseMonitorTarget("TCP　|　5432ポート　|　db01");
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->kind, TargetKind::kTcp);
    EXPECT_STREQ(KindText(target->kind), "TCP");
    EXPECT_EQ(target->line, "TCP　|　5432ポート　|　db01");
    EXPECT_EQ(target->portText, "5432");
    EXPECT_EQ(target->address, "db01");
    EXPECT_TRUE(target->tcp.reachable);
    EXPECT_EQ(target->tcp.host, "db01");
    EXPECT_EQ(target->tcp.port, 5432);
    EXPECT_FALSE(target->probe.reachable) << "no HTTP probe for a TCP target";
    // And an HTTP target has no connection of its own.
    const std::optional<MonitorTarget> http = ParseMonitorTarget("HTTP　|　80ポート　|　web01");
    ASSERT_TRUE(http.has_value());
    EXPECT_FALSE(http->tcp.reachable);
}

class TcpListFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() /
                   ("tovrel-tcp-list-" +
                    std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
        m_path = (m_folder / "URL.TXT").string();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    fs::path m_folder;
    std::string m_path;
};

// One list for old and new versions: the lines of every kind read back as they were written,
// the TCP ones among them, and a reader that knows fewer kinds (as the old ones knew no TCP,
// this one knows no "UDP") passes over the lines it does not know and keeps the rest.
TEST_F(TcpListFileTest, TcpLinesStandBesideTheOthersUnchanged) {
    const std::vector<std::string> lines = {
        "HTTP　|　80ポート　|　web01",  "",
        "PING　|　192.0.2.1",           "TCP　|　22ポート　|　db01",
        "HTTPS　|　443ポート　|　a|ポ", "UDP　|　53ポート　|　dns01",
        "TCP　|　5432ポート　|　::1",
    };
    ASSERT_TRUE(WriteTargetFile(m_path, lines));
    const TargetFileRead read = LoadTargetFile(m_path);
    EXPECT_EQ(read.state, TargetFileState::Whole);
    EXPECT_EQ(read.lines, lines);

    const std::vector<MonitorTarget> targets = ParseMonitorTargets(read.lines);
    std::vector<std::string> kept;
    for (const MonitorTarget& target : targets) kept.push_back(target.line);
    EXPECT_EQ(kept, (std::vector<std::string>{lines[0], lines[2], lines[3], lines[4], lines[6]}));
    EXPECT_EQ(targets[2].kind, TargetKind::kTcp);
    EXPECT_EQ(targets[4].tcp.host, "::1");
    // The others read as before there was a TCP kind.
    EXPECT_EQ(targets[0].probe.server, "web01");
    EXPECT_EQ(targets[1].address, "192.0.2.1");
    EXPECT_EQ(targets[3].probe.server, "a|ポ");
}

}  // namespace
