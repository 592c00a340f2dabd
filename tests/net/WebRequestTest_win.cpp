// One request to a web service, against a scripted server on 127.0.0.1 that records every
// byte: what goes on the wire, what is read of the answer, what is refused before a
// connection is made, and the whole bound on a server that never answers.
#include "net/WebRequest_win.h"
#include "tests/support/ScriptedTcpServer_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

// A server that answers the end of a request's head (its empty line) with `answer`.
CServerScript HttpScript(const std::string& answer) {
    CServerScript script;
    script.greeting.clear();
    script.reply = [answer](const std::string& line) { return line.empty() ? answer : ""; };
    return script;
}

CWebRequest PlainPost(const CScriptedTcpServer& server) {
    CWebRequest request;
    request.url = "http://127.0.0.1:" + server.PortText() + "/hook?a=1";
    request.allowHttp = true;
    request.headers = {{"Authorization", "Bearer t0ken"}};
    request.contentType = "application/json; charset=utf-8";
    request.body = "{\"text\":\"x\"}";
    request.wholeMilliseconds = 5000;
    return request;
}

}  // namespace

TEST(WebRequest, ThePostAsItGoesAndTheAnswerAsItIsRead) {
    CScriptedTcpServer server(HttpScript(
        "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 7\r\nContent-Length: 4\r\n\r\nslow"));
    ASSERT_TRUE(server.Start());
    const CWebAnswer answer = SendWebRequest(PlainPost(server));
    ASSERT_EQ(answer.kind, CWebAnswer::Kind::kAnswered) << WebAnswerKindName(answer.kind);
    EXPECT_EQ(answer.status, 429);
    EXPECT_EQ(answer.retryAfter, "7");
    EXPECT_EQ(answer.body, "slow");
    const std::string sent = server.Received(0);
    EXPECT_EQ(
        sent.rfind("POST /hook?a=1 HTTP/1.1\r\nHost: 127.0.0.1:" + server.PortText() + "\r\n", 0),
        0u)
        << sent;
    for (const char* line :
         {"\r\nContent-Type: application/json; charset=utf-8\r\n", "\r\nContent-Length: 12\r\n",
          "\r\nAuthorization: Bearer t0ken\r\n", "\r\nConnection: close\r\n"})
        EXPECT_NE(sent.find(line), std::string::npos) << line << " missing in:\n" << sent;
}

TEST(WebRequest, ARedirectIsNamedAndNeverFollowed) {
    CScriptedTcpServer server(HttpScript(
        "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/elsewhere\r\nContent-Length: "
        "0\r\n\r\n"));
    ASSERT_TRUE(server.Start());
    const CWebAnswer answer = SendWebRequest(PlainPost(server));
    ASSERT_EQ(answer.kind, CWebAnswer::Kind::kAnswered);
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.location, "http://127.0.0.1:1/elsewhere");
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

// Refused before anything is connected: plain http where it is not allowed, and a header
// that would end its line (it could add headers, or a second request, of the caller's text).
TEST(WebRequest, WhatIsRefusedNeverConnects) {
    CScriptedTcpServer server(HttpScript("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    ASSERT_TRUE(server.Start());
    CWebRequest notAllowed = PlainPost(server);
    notAllowed.allowHttp = false;
    CWebRequest injected = PlainPost(server);
    injected.headers = {{"X-ChatWorkToken", "abc\r\nX-Other: 1"}};
    CWebRequest badName = PlainPost(server);
    badName.headers = {{"Bad Name", "1"}};
    CWebRequest badType = PlainPost(server);
    badType.contentType = "text/plain\r\nX-Other: 1";
    for (const CWebRequest& request : {notAllowed, injected, badName, badType})
        EXPECT_EQ(SendWebRequest(request).kind, CWebAnswer::Kind::kBadRequest);
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST(WebRequest, AServerThatNeverAnswersEndsAtTheWholeBound) {
    CServerScript script = HttpScript("");
    script.mode = CServerScript::Mode::NeverAnswer;
    CScriptedTcpServer server(script);
    ASSERT_TRUE(server.Start());
    CWebRequest request = PlainPost(server);
    request.wholeMilliseconds = 1500;
    const auto start = std::chrono::steady_clock::now();
    const CWebAnswer answer = SendWebRequest(request);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(answer.kind, CWebAnswer::Kind::kTimedOut);
    EXPECT_LT(seconds, 3.0);
    EXPECT_TRUE(server.WaitForClientClose(0, std::chrono::milliseconds(2000)));
}

TEST(WebRequest, AnAnswerPastItsBoundIsNotReadOn) {
    CServerScript script = HttpScript("");
    script.mode = CServerScript::Mode::Flood;
    CScriptedTcpServer server(script);
    ASSERT_TRUE(server.Start());
    CWebRequest request = PlainPost(server);
    request.maxAnswerBytes = 1024;
    const CWebAnswer answer = SendWebRequest(request);
    EXPECT_NE(answer.kind, CWebAnswer::Kind::kAnswered);
    EXPECT_LE(answer.bytesTaken, 20u * 1024);
}
