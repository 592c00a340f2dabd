// The WinINet probe against the HTTP peer on 127.0.0.1 (fixture peer_http): 18080 answers,
// 18081 accepts and stays silent, 18443 is TLS with a self-signed certificate, 18089 refuses.
#include "probe/HttpProber_win.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestFolder_win.h"

using ::testing::HasSubstr;

namespace {

// The peer writes its record to a Unix path; Wine shows "/" as drive Z:.
std::string PeerRequestLog() {
    const char* dir = std::getenv("TOVREL_PEER_DIR");
    std::string path = std::string("Z:") + (dir ? dir : "/nonexistent") + "/http_requests.log";
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Request heads of the peer's record that begin with `requestLine`.
std::vector<std::string> RecordedHeads(const std::string& requestLine) {
    const std::string log = ReadWholeFile(PeerRequestLog());
    std::vector<std::string> heads;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find("\r\n\r\n", start);
        if (end == std::string::npos) end = log.size();
        const std::string head = log.substr(start, end - start + 2);
        if (head.compare(0, requestLine.size() + 2, requestLine + "\r\n") == 0)
            heads.push_back(head);
        start = end + 4;
    }
    return heads;
}

// One probe through a prober of its own, from the address and port texts of a list line.
ProbeResult ProbeOnce(const std::string& address, const std::string& port, const char* kind) {
    return ProbeHttpServer(MakeProbeTarget(address, port, kind));
}

constexpr ProbeResult kAnswered = ProbeResult::kAnswered;
constexpr ProbeResult kNotAnswered = ProbeResult::kNotAnswered;

std::string Unique(const std::string& stem) {
    return stem + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount());
}

TEST(ProbeTest, AnyAnswerCountsAndNoAnswerDoesNot) {
    struct Case {
        const char* address;
        const char* port;
        const char* kind;
        ProbeResult expected;
    } cases[] = {
        {"127.0.0.1", "18080", "HTTP", kAnswered},
        {"127.0.0.1/status/check", "18080", "HTTP", kAnswered},
        {"127.0.0.1/404", "18080", "HTTP", kAnswered},
        {"127.0.0.1/500", "18080", "HTTP", kAnswered},
        {"127.0.0.1/", "18080", "HTTP", kAnswered},
        {"127.0.0.1", " 18080ポート", "HTTP", kAnswered},  // the port is read like atoi
        {"127.0.0.1", "18089", "HTTP", kNotAnswered},      // refused
        {"127.0.0.1", "18443", "HTTPS", kNotAnswered},     // self-signed certificate
        {"/status", "18080", "HTTP", kNotAnswered},        // no server name
        {"", "18080", "HTTP", kNotAnswered},
        {"127.0.0.1", "99999", "HTTP", kNotAnswered},  // no such port
        {"127.0.0.1", "-1", "HTTP", kNotAnswered},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProbeOnce(c.address, c.port, c.kind), c.expected)
            << c.kind << " " << c.address << " port " << c.port;
    }
}

TEST(ProbeTest, TheRequestOnTheWireIsAnHttp10GetWithTheAgent) {
    const std::string path = Unique("/status/check-");
    ASSERT_EQ(ProbeOnce("127.0.0.1" + path, "18080", "HTTP"), kAnswered);
    const std::vector<std::string> heads = RecordedHeads("GET " + path + " HTTP/1.0");
    ASSERT_EQ(heads.size(), 1u) << ReadWholeFile(PeerRequestLog());
    EXPECT_THAT(heads[0], HasSubstr("\r\nUser-Agent: http Sample\r\n"));
    EXPECT_THAT(heads[0], HasSubstr("\r\nHost: 127.0.0.1:18080\r\n"));

    // The description's own example, and the root for an address without a path.
    const size_t checks = RecordedHeads("GET /status/check HTTP/1.0").size();
    const size_t roots = RecordedHeads("GET / HTTP/1.0").size();
    ASSERT_EQ(ProbeOnce("127.0.0.1/status/check", "18080", "HTTP"), kAnswered);
    ASSERT_EQ(ProbeOnce("127.0.0.1", "18080", "HTTP"), kAnswered);
    EXPECT_GT(RecordedHeads("GET /status/check HTTP/1.0").size(), checks);
    EXPECT_GT(RecordedHeads("GET / HTTP/1.0").size(), roots);
}

TEST(ProbeTest, ASilentServerGivesNoAnswerWithinTheBound) {
    // HTTP: the 10 s receive time-out ends it. HTTPS: the handshake never completes, and the
    // 30 s deadline on the whole exchange ends it.
    const char* kinds[] = {"HTTP", "HTTPS"};
    for (const char* kind : kinds) {
        const ULONGLONG start = ::GetTickCount64();
        EXPECT_EQ(ProbeOnce("127.0.0.1/silent", "18081", kind), kNotAnswered) << kind;
        const ULONGLONG elapsed = ::GetTickCount64() - start;
        EXPECT_LT(elapsed, 35000u) << kind << ": " << elapsed << " ms";
    }
}

TEST(ProbeTest, ProbesFromSeveralThreadsAtOnceEachGetTheirAnswer) {
    std::atomic<int> answered{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&, i] {
            if (i % 2 == 0) {
                answered += ProbeOnce("127.0.0.1/parallel" + std::to_string(i), "18080", "HTTP") ==
                            kAnswered;
            } else {
                refused += ProbeOnce("127.0.0.1", "18089", "HTTP") == kNotAnswered;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(answered.load(), 8);
    EXPECT_EQ(refused.load(), 8);
}

}  // namespace
