// An HTTP answer read as it arrives, within its bounds: each framing, split anywhere, and what
// is refused before or while it comes.
#include "text/HttpAnswer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using State = CHttpAnswerReader::State;

constexpr size_t kHead = 1024;
constexpr size_t kBody = 64;

// The whole of `bytes` at once, then byte by byte; both must end alike.
struct CRead {
    State state;
    int status;
    std::string body;
};
CRead ReadAll(const std::string& bytes, bool ends, bool byteByByte) {
    CHttpAnswerReader reader(kHead, kBody);
    if (byteByByte) {
        for (char c : bytes)
            if (reader.Take(&c, 1) != State::kMore) break;
    } else {
        reader.Take(bytes.data(), bytes.size());
    }
    if (ends) reader.Ended();
    return {reader.Current(), reader.Status(), reader.Body()};
}

void ExpectRead(const std::string& bytes, bool ends, State state, int status,
                const std::string& body) {
    for (bool byteByByte : {false, true}) {
        const CRead read = ReadAll(bytes, ends, byteByByte);
        EXPECT_EQ(read.state, state) << bytes << (byteByByte ? " (byte by byte)" : "");
        if (state != State::kDone) continue;
        EXPECT_EQ(read.status, status) << bytes;
        EXPECT_EQ(read.body, body) << bytes;
    }
}

TEST(HttpAnswer, EachFramingOfTheBody) {
    ExpectRead("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, State::kDone, 200,
               "hello");
    ExpectRead("HTTP/1.1 400 Bad Request\r\ncontent-length:  2 \r\n\r\n{}", false, State::kDone,
               400, "{}");
    ExpectRead(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "3\r\nabc\r\n2;x=y\r\nde\r\n0\r\nX-Trailer: 1\r\n\r\n",
        false, State::kDone, 200, "abcde");
    // No length, no chunks: the body ends with the connection.
    ExpectRead("HTTP/1.0 500 Down\r\n\r\nbody", true, State::kDone, 500, "body");
    ExpectRead("HTTP/1.0 500 Down\r\n\r\nbody", false, State::kMore, 0, "");
    // "100 Continue" comes before the answer.
    ExpectRead("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false,
               State::kDone, 200, "ok");
    ExpectRead("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", false, State::kDone, 204,
               "");
}

TEST(HttpAnswer, TooLargeIsRefusedAsSoonAsItIsKnown) {
    CHttpAnswerReader announced(kHead, kBody);
    const std::string gigabyte = "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n";
    EXPECT_EQ(announced.Take(gigabyte.data(), gigabyte.size()), State::kTooLarge);
    EXPECT_EQ(announced.Body(), "");

    CHttpAnswerReader chunk(kHead, kBody);
    const std::string bigChunk =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40000000\r\n";
    EXPECT_EQ(chunk.Take(bigChunk.data(), bigChunk.size()), State::kTooLarge);

    // Endless small chunks: refused once the body passes its bound, and nothing more is taken.
    CHttpAnswerReader endless(kHead, kBody);
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    State state = endless.Take(head.data(), head.size());
    for (int i = 0; i < 1000 && state == State::kMore; ++i) state = endless.Take("1\r\nx\r\n", 6);
    EXPECT_EQ(state, State::kTooLarge);
    const size_t taken = endless.BytesTaken();
    EXPECT_LE(taken, head.size() + kBody * 6 + 6);
    EXPECT_EQ(endless.Take("1\r\nx\r\n", 6), State::kTooLarge);
    EXPECT_EQ(endless.BytesTaken(), taken);

    const std::string toTheEnd = "HTTP/1.0 200 OK\r\n\r\n" + std::string(kBody + 1, 'x');
    ExpectRead(toTheEnd, true, State::kTooLarge, 0, "");
    // A head that never ends.
    ExpectRead("HTTP/1.1 200 OK\r\nX-Slow: " + std::string(kHead, 'a'), false, State::kTooLarge, 0,
               "");
}

TEST(HttpAnswer, WhatIsNoAnswerOrBreaksOff) {
    ExpectRead("SSH-2.0-OpenSSH\r\n\r\n", false, State::kMalformed, 0, "");
    ExpectRead("HTTP/1.1 2x0 OK\r\n\r\n", false, State::kMalformed, 0, "");
    ExpectRead("HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\n", false, State::kMalformed, 0, "");
    ExpectRead("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", false,
               State::kMalformed, 0, "");
    ExpectRead("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false, State::kMalformed, 0,
               "");
    ExpectRead("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
               State::kMalformed, 0, "");
    // Closed before the announced end.
    ExpectRead("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", true, State::kMalformed, 0, "");
    ExpectRead("HTTP/1.1 200", true, State::kMalformed, 0, "");
}

TEST(HttpAnswer, WantedNeverReachesPastTheBounds) {
    CHttpAnswerReader reader(kHead, kBody);
    EXPECT_EQ(reader.Wanted(), kHead + 1);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
    reader.Take(head.data(), head.size());
    EXPECT_LE(reader.Wanted(), kBody + 1 + 512);
    reader.Take("0123456789", 10);
    EXPECT_EQ(reader.Current(), State::kDone);
    EXPECT_EQ(reader.Wanted(), 0u);
}

}  // namespace

// A service that asks to wait (429 with Retry-After) and a redirect, which is named but never
// followed: the two headers beyond the framing that a caller reads. A 100 Continue's headers
// are not the answer's.
TEST(HttpAnswer, RetryAfterAndLocationOfTheAnswerItself) {
    CHttpAnswerReader reader(kHead, kBody);
    const std::string bytes =
        "HTTP/1.1 100 Continue\r\nRetry-After: 99\r\n\r\n"
        "HTTP/1.1 429 Too Many Requests\r\nretry-after:  7 \r\nLocation: https://x/y\r\n"
        "Content-Length: 0\r\n\r\n";
    EXPECT_EQ(reader.Take(bytes.data(), bytes.size()), State::kDone);
    EXPECT_EQ(reader.Status(), 429);
    EXPECT_EQ(reader.RetryAfter(), "7");
    EXPECT_EQ(reader.Location(), "https://x/y");

    CHttpAnswerReader plain(kHead, kBody);
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    plain.Take(ok.data(), ok.size());
    EXPECT_EQ(plain.RetryAfter(), "");
    EXPECT_EQ(plain.Location(), "");
}
