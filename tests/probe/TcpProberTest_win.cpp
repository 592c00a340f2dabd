// The TCP check against real peers on loopback: a port that accepts (IPv4 and IPv6), one that
// refuses and one that never answers (its connection requests dropped by the run's rule),
// names and addresses, the bound, the order in which a host's addresses are tried, and why a
// port did not accept.
#include "probe/TcpProber_win.h"

#include "platform/TcpConnect_win.h"
#include "tests/support/TestFolder_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// tcp_peer.py and tcp-drop.sh.
constexpr uint16_t kAcceptingPort = 18190;
constexpr uint16_t kAcceptingV6Port = 18191;
constexpr uint16_t kRefusedPort = 18192;
const char kDropped[] = "127.0.0.13";
// Short enough for many cases, long enough for a loopback connection under a busy machine.
constexpr DWORD kShortBoundMs = 1500;

std::string PeerLogPath() {
    const char* dir = std::getenv("TOVREL_PEER_DIR");
    std::string path = dir ? dir : "";
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path + "\\tcp_peer.log";
}

// The peer's lines "<port> <bytes received>", one per connection it has seen closed.
std::vector<std::string> PeerLog() {
    std::vector<std::string> lines;
    std::istringstream in(ReadWholeFile(PeerLogPath()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

DWORD Milliseconds(ULONGLONG since) { return static_cast<DWORD>(::GetTickCount64() - since); }

TcpTarget Target(const std::string& address, const std::string& port) {
    return MakeTcpTarget(address, port);
}

CTcpAddress Address(const std::wstring& numeric, uint16_t port) {
    const std::vector<CTcpAddress> addresses = ResolveTcpHost(numeric, port, 1000);
    EXPECT_EQ(addresses.size(), 1u);
    return addresses.empty() ? CTcpAddress() : addresses.front();
}

TEST(TcpProberTest, EachPeerGivesItsOutcomeWithinTheBound) {
    struct Case {
        const char* address;
        uint16_t port;
        ProbeResult expected;
        FailureCause cause;
        bool takesTheBound;
    } cases[] = {
        {"127.0.0.1", kAcceptingPort, ProbeResult::kAnswered, FailureCause::kUnknown, false},
        // A name to look up.
        {"localhost", kAcceptingPort, ProbeResult::kAnswered, FailureCause::kUnknown, false},
        {"::1", kAcceptingV6Port, ProbeResult::kAnswered, FailureCause::kUnknown, false},
        {"[::1]", kAcceptingV6Port, ProbeResult::kAnswered, FailureCause::kUnknown, false},
        {"127.0.0.1", kRefusedPort, ProbeResult::kNotAnswered, FailureCause::kRefused, false},
        // IPv4 only: refused on ::1.
        {"::1", kAcceptingPort, ProbeResult::kNotAnswered, FailureCause::kRefused, false},
        {kDropped, kAcceptingPort, ProbeResult::kNotAnswered, FailureCause::kTimedOut, true},
        // No resolver in the test's namespace: the name gives nothing, at once.
        {"tovrel-no-such-host.invalid", kAcceptingPort, ProbeResult::kNotAnswered,
         FailureCause::kNameNotFound, false},
    };
    CTcpProber prober(kShortBoundMs);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + ":" + std::to_string(c.port));
        const ULONGLONG start = ::GetTickCount64();
        // No TCP check gives this one: a cause left as it was would show.
        FailureCause cause = FailureCause::kNoEchoReply;
        EXPECT_EQ(prober.Probe(Target(c.address, std::to_string(c.port)), &cause), c.expected);
        EXPECT_EQ(cause, c.cause);
        const DWORD took = Milliseconds(start);
        if (c.takesTheBound) {
            EXPECT_GE(took, kShortBoundMs - 50);
            EXPECT_LT(took, kShortBoundMs + 1000);
        } else {
            EXPECT_LT(took, kShortBoundMs) << "an outcome that needs no waiting out";
        }
    }
}

TEST(TcpProberTest, NothingToConnectToIsNotAnsweredWithoutTrying) {
    CTcpProber prober(kShortBoundMs);
    for (const TcpTarget& target : {Target("127.0.0.1", "0"), Target("", "18190"),
                                    Target("127.0.0.1/x", "18190"), Target("127.0.0.1", "")}) {
        EXPECT_FALSE(target.reachable);
        const ULONGLONG start = ::GetTickCount64();
        // Nothing was tried: no refusal, no time-out, no name that failed to resolve.
        FailureCause cause = FailureCause::kNoEchoReply;
        EXPECT_EQ(prober.Probe(target, &cause), ProbeResult::kNotAnswered);
        EXPECT_EQ(cause, FailureCause::kUnknown);
        EXPECT_LT(Milliseconds(start), 100u);
    }
}

// Answered means accepted: the check sends nothing and closes at once.
TEST(TcpProberTest, AnAcceptedConnectionCarriesNoByte) {
    const size_t before = PeerLog().size();
    CTcpProber prober(kShortBoundMs);
    ASSERT_EQ(prober.Probe(Target("127.0.0.1", std::to_string(kAcceptingPort))),
              ProbeResult::kAnswered);
    ASSERT_EQ(prober.Probe(Target("::1", std::to_string(kAcceptingV6Port))),
              ProbeResult::kAnswered);
    // The peer writes its line once the connection has closed; it holds one at most 5 s.
    const ULONGLONG start = ::GetTickCount64();
    while (PeerLog().size() < before + 2 && Milliseconds(start) < 4000) ::Sleep(50);
    EXPECT_LT(Milliseconds(start), 4000u) << "a connection was left open";
    const std::vector<std::string> log = PeerLog();
    ASSERT_GE(log.size(), before + 2);
    std::vector<std::string> mine(log.begin() + before, log.end());
    std::sort(mine.begin(), mine.end());
    // Other tests may connect meanwhile; each of ours is there with 0 bytes.
    EXPECT_NE(std::find(mine.begin(), mine.end(), "18190 0"), mine.end());
    EXPECT_NE(std::find(mine.begin(), mine.end(), "18191 0"), mine.end());
    for (const std::string& line : mine) EXPECT_EQ(line.substr(line.find(' ')), " 0") << line;
}

// A host's addresses are tried in turn, each with a share of what is left of the bound: one
// that never answers does not keep the next from being tried, one that refuses costs nothing.
TEST(TcpConnectTest, AddressesAreTriedInTurnWithinTheBound) {
    const CWinsockUse winsock;
    ASSERT_TRUE(winsock.Started());
    const CTcpAddress dropped = Address(L"127.0.0.13", kAcceptingPort);
    const CTcpAddress refused = Address(L"127.0.0.1", kRefusedPort);
    const CTcpAddress accepting = Address(L"127.0.0.1", kAcceptingPort);
    const CTcpAddress acceptingV6 = Address(L"::1", kAcceptingV6Port);
    constexpr DWORD kBound = 2000;
    struct Case {
        const char* what;
        std::vector<CTcpAddress> addresses;
        TcpConnectOutcome expected;
        DWORD atLeast, below;
    } cases[] = {
        {"silent, then IPv6",
         {dropped, acceptingV6},
         TcpConnectOutcome::kAccepted,
         kBound / 2 - 50,
         kBound},
        {"refused, then accepting", {refused, accepting}, TcpConnectOutcome::kAccepted, 0, 500},
        {"refused twice", {refused, refused}, TcpConnectOutcome::kRefused, 0, 500},
        {"silent twice",
         {dropped, dropped},
         TcpConnectOutcome::kNoAnswer,
         kBound - 50,
         kBound + 1000},
        {"refused, then silent",
         {refused, dropped},
         TcpConnectOutcome::kNoAnswer,
         kBound - 50,
         kBound + 1000},
        {"none", {}, TcpConnectOutcome::kRefused, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ULONGLONG start = ::GetTickCount64();
        EXPECT_EQ(TcpConnectAny(c.addresses, kBound), c.expected);
        const DWORD took = Milliseconds(start);
        EXPECT_GE(took, c.atLeast);
        EXPECT_LT(took, c.below);
    }
}

TEST(TcpConnectTest, NamesAndAddressesResolveToTheirFamilies) {
    const CWinsockUse winsock;
    ASSERT_TRUE(winsock.Started());
    const std::vector<CTcpAddress> v6 = ResolveTcpHost(L"::1", 22, 1000);
    ASSERT_EQ(v6.size(), 1u);
    EXPECT_EQ(v6[0].address.ss_family, AF_INET6);
    EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in6&>(v6[0].address).sin6_port), 22);
    const std::vector<CTcpAddress> local = ResolveTcpHost(L"localhost", 22, 5000);
    ASSERT_FALSE(local.empty());
    const bool hasLoopback = std::any_of(local.begin(), local.end(), [](const CTcpAddress& a) {
        return a.address.ss_family == AF_INET &&
               reinterpret_cast<const sockaddr_in&>(a.address).sin_addr.s_addr ==
                   htonl(INADDR_LOOPBACK);
    });
    EXPECT_TRUE(hasLoopback);
    EXPECT_TRUE(ResolveTcpHost(L"", 22, 1000).empty());
    EXPECT_EQ(TcpConnect(L"", kAcceptingPort, 1000), TcpConnectOutcome::kNotResolved);
}

// The one case with the real bound: a port that never answers costs the check 10 s an
// attempt, and no more.
TEST(TcpProberTest, TheRealBoundIsTenSecondsAnAttempt) {
    EXPECT_EQ(kTcpAttemptBoundMs, 10000u);
    CTcpProber prober;
    const ULONGLONG start = ::GetTickCount64();
    FailureCause cause = FailureCause::kUnknown;
    EXPECT_EQ(prober.Probe(Target(kDropped, std::to_string(kAcceptingPort)), &cause),
              ProbeResult::kNotAnswered);
    EXPECT_EQ(cause, FailureCause::kTimedOut);
    const DWORD took = Milliseconds(start);
    EXPECT_GE(took, 9900u);
    EXPECT_LT(took, 11500u);
}

}  // namespace
