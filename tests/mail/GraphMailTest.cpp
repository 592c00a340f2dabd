// An account that sends through Microsoft Graph (login method 4): the request it builds, the
// addresses it takes, how each answer is read, and the failure mail, trial send and daily
// check of such an account with a recorded exchange in place of the network.
#include "mail/GraphMail.h"
#include "mail/SendMail.h"
#include "mail/TrialSend.h"
#include "settings/MemoryProfileStore.h"
#include "tests/mail/FakeSmtpConnection.h"
#include "text/Iso2022Jp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = CGraphAnswer::Kind;
using Outcome = SmtpOutcome;

const char kToken[] = "eyJ0eXAi.Graph-Tok_en";
// The host and port differ from the public Graph address on purpose of the checks below: when a
// request goes to localhost:18700, its address must have come from the account and not from the
// built-in default. The requests themselves end in the fixture's webRequest lambda.
const char kSendUrl[] = "https://localhost:18700/v1.0/me/sendMail";

// RFC 4648 base64 read back, as Graph reads the body; false for anything else.
bool DecodeBase64(const std::string& text, std::string& bytes) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    bytes.clear();
    // Padded base64 comes in groups of four characters, so another length is cut off or has stray
    // characters. Empty text passes and gives empty bytes. After a false return, bytes may still
    // hold the groups decoded so far.
    if (text.size() % 4 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t group = 0;
        int pad = 0;
        for (size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // Padding counts only as the third or fourth character of the last group. It still
            // shifts six zero bits in, so that the bytes below sit at the same places in a padded
            // group as in a full one.
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                ++pad;
                group <<= 6;
                continue;
            }
            const size_t at = kAlphabet.find(c);
            // Line breaks and spaces are not in the alphabet, so a body wrapped into lines fails
            // here. The pad test refuses a letter after a pad, as in "QQ=A".
            if (at == std::string::npos || pad > 0) return false;
            group = group << 6 | static_cast<uint32_t>(at);
        }
        // Four characters carry 24 bits, and each pad takes one byte off the end. "TWE=" has the
        // values 19, 22 and 4 and one pad, which makes the group 0x4D6100; the first two bytes,
        // "Ma", are kept and the third is dropped.
        bytes += static_cast<char>(group >> 16 & 0xFF);
        if (pad < 2) bytes += static_cast<char>(group >> 8 & 0xFF);
        if (pad < 1) bytes += static_cast<char>(group & 0xFF);
    }
    return true;
}

// Stands in for the sign-in. Each call is recorded before the signed-in test, so asked also counts
// the calls that got no token; in that case the caller's token string is left as it was.
class CFakeTokens : public IAccessTokenSource {
public:
    Result AccessToken(const CMailAccount& account, std::string& token) override {
        asked.push_back(account.index);
        if (!signedIn) return Result::SignInNeeded;
        token = value;
        return Result::Ready;
    }
    bool signedIn = true;
    std::string value = kToken;
    std::vector<int> asked;
};

// An account that is complete enough to send, so a test changes just the part it is about. The
// index counts from 0, while the reports and the stored keys count from 1: index 2 is reported as
// account 3.
CMailAccount GraphAccount(int index) {
    CMailAccount account;
    account.index = index;
    account.mailCheck = 1;
    account.authMethod = CMailAccount::kAuthGraph;
    account.sender = "watch@tovrel.test";
    account.recipient = "ops@tovrel.test";
    account.graphSendUrl = kSendUrl;
    return account;
}

// Writes the account first and the address after it under its own key, so the url argument is what
// the store ends up with, unusable addresses included. The ASSERT macros need a void function, and
// a failure leaves just this helper: the calling test runs on.
void StoreGraphAccount(IProfileStore& profile, int index, const std::string& url = kSendUrl) {
    CMailAccount account = GraphAccount(index);
    ASSERT_TRUE(WriteMailAccount(profile, index, account));
    ASSERT_TRUE(
        profile.WriteProfileString("Info", MailAccountKey("GraphSendUrl", index).c_str(), url));
}

// An answer that arrived with an HTTP status. Failures of the exchange itself have another kind
// and are built by hand where they are needed.
CGraphAnswer Answered(int status, const std::string& body = std::string()) {
    CGraphAnswer answer;
    answer.kind = Kind::kAnswered;
    answer.status = status;
    answer.body = body;
    return answer;
}

// Runs the mail code against recorded parts. Seams() starts from the fake SMTP world, so a message
// that took the SMTP way would show in world.trace, and then adds the token source and a
// webRequest that stores the request and returns the answer member. Both lambda and token source
// refer back to the fixture, so the seams must not outlive it.
class GraphMail : public ::testing::Test {
protected:
    CMailSeams Seams() {
        CMailSeams seams = world.Seams();
        seams.accessTokens = tokens;
        // The answer is read at the time of the call, not when the seams are made; a test can set
        // another one between two sends.
        seams.webRequest = [this](const CGraphRequest& request) {
            requests.push_back(request);
            return answer;
        };
        return seams;
    }
    // No SMTP connection was even opened.
    bool NoSmtp() const { return world.trace.empty(); }

    // Its trace holds pauses as well as connection calls, so an empty trace also says that no
    // pause was made through the seams. Nothing clears it, which lets one NoSmtp() at the end of a
    // test speak for the whole test.
    CFakeSmtpWorld world;
    std::shared_ptr<CFakeTokens> tokens = std::make_shared<CFakeTokens>();
    std::vector<CGraphRequest> requests;
    // 202 is the status that counts as a mail taken, so a test that sets nothing gets a successful
    // send. The account check needs a 200 set first.
    CGraphAnswer answer = Answered(202);
    CMemoryProfileStore profile;
};

TEST(GraphMailText, TheMimeTextIsTheSmtpMessageWithoutItsDotStuffing) {
    CSmtpMessage message;
    message.lines = {{"From:<a@x>", true},
                     {"Subject:ServerService", true},
                     {"", true},
                     {".hidden", false},
                     {"last", false}};
    // Each line gets its own CRLF, the last one too, and the empty line becomes the blank line
    // between headers and body. ".hidden" keeps its single dot, where an SMTP session would send
    // "..hidden". A message without lines gives empty text, not a lone CRLF.
    EXPECT_EQ(MimeText(message), "From:<a@x>\r\nSubject:ServerService\r\n\r\n.hidden\r\nlast\r\n");
    EXPECT_EQ(MimeText(CSmtpMessage()), "");
}

TEST(GraphMailText, TheSendRequestIsGraphsMimeFormAndDecodesToTheMail) {
    CMailStamp stamp;
    stamp.localHost = "pc.tovrel.test";
    const CSmtpMessage message =
        FailureMessage("watch@tovrel.test", "ops@tovrel.test",
                       FailureBodyLines("Server Stop(", "host1", nullptr), stamp, nullptr);
    const CGraphRequest request = BuildGraphSendRequest(kSendUrl, kToken, message);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, kSendUrl);
    EXPECT_EQ(request.authorization, std::string("Bearer ") + kToken);
    EXPECT_EQ(request.contentType, "text/plain");
    EXPECT_EQ(request.body.find_first_of("\r\n "), std::string::npos) << "one base64 line";
    std::string decoded;
    // Decoding the body and comparing it with MimeText checks the encoder against a separate
    // decoder, so a fault in the encoding cannot cancel itself out.
    ASSERT_TRUE(DecodeBase64(request.body, decoded)) << request.body;
    EXPECT_EQ(decoded, MimeText(message));
    // 34 is the exact length of the text compared: 26 characters for the From line with its CRLF
    // and 8 for "To:<ops@". Change the two together, or the comparison fails whatever the mail
    // says.
    EXPECT_EQ(decoded.compare(0, 34, "From:<watch@tovrel.test>\r\nTo:<ops@"), 0) << decoded;
    EXPECT_NE(decoded.find("\r\n\r\nServer Stop(host1)\r\n"), std::string::npos) << decoded;
    EXPECT_EQ(request.connectMilliseconds, 10000u);
    EXPECT_EQ(request.wholeMilliseconds, 15000u);
    EXPECT_EQ(request.maxAnswerBytes, 64u * 1024u);

    const CGraphRequest me = BuildGraphMeRequest("https://localhost:18700/v1.0/me", kToken);
    EXPECT_EQ(me.method, "GET");
    EXPECT_EQ(me.url, "https://localhost:18700/v1.0/me");
    EXPECT_EQ(me.authorization, std::string("Bearer ") + kToken);
    EXPECT_EQ(me.contentType, "");
    EXPECT_EQ(me.body, "");
}

TEST(GraphMailText, AddressesThatArePostedToAndTheirCheck) {
    const struct {
        std::string url;
        bool usable;
        const char* me;
    } cases[] = {
        {"https://graph.microsoft.com/v1.0/me/sendMail", true,
         "https://graph.microsoft.com/v1.0/me"},
        {"https://graph.microsoft.us/v1.0/me/sendMail", true, "https://graph.microsoft.us/v1.0/me"},
        {"https://localhost:18700/v1.0/me/sendMail", true, "https://localhost:18700/v1.0/me"},
        {"HTTPS://localhost:18700/x?y=1#z", true, "https://localhost:18700/v1.0/me"},
        {"https://graph.microsoft.com:443/v1.0/me/sendMail", true,
         "https://graph.microsoft.com/v1.0/me"},
        {"https://localhost:18700", true, "https://localhost:18700/v1.0/me"},
        {"http://graph.microsoft.com/v1.0/me/sendMail", false, ""},
        {"ftp://graph.microsoft.com/", false, ""},
        {"https://", false, ""},
        {"https://user@graph.microsoft.com/v1.0/me/sendMail", false, ""},
        {"https://graph.microsoft.com:0/v1.0/me/sendMail", false, ""},
        {"https://graph.microsoft.com/v1.0/me/send Mail", false, ""},
        {"https://graph.microsoft.com/v1.0/me/sendMail\r\nX: y", false, ""},
        {"https://graph.microsoft.com/v1.0/me/sendMail\n", false, ""},
        {"https://graph.microsoft.com/v1.0/\x01", false, ""},
        {"https://graph.microsoft.com/v1.0/\x82\xA0", false, ""},
        {"https://graph.microsoft.com/" + std::string(2048 - 28, 'a'), true,
         "https://graph.microsoft.com/v1.0/me"},
        {"https://graph.microsoft.com/" + std::string(2048 - 27, 'a'), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 80));
        EXPECT_EQ(GraphUrlUsable(c.url), c.usable);
        EXPECT_EQ(GraphMeUrl(c.url), c.me);
    }
    // An account that stores no address of its own sends to the public Graph service.
    CMailAccount account = GraphAccount(0);
    account.graphSendUrl.clear();
    EXPECT_EQ(GraphSendUrlOf(account), "https://graph.microsoft.com/v1.0/me/sendMail");
}

TEST(GraphMailText, EveryAnswerIsReadAsAnOutcomeWithItsWords) {
    // Builds the answers whose kind is not kAnswered, where the status may be 0 because no status
    // line was had.
    auto with = [](Kind kind, int status, const std::string& body) {
        CGraphAnswer answer;
        answer.kind = kind;
        answer.status = status;
        answer.body = body;
        return answer;
    };
    // Used with 403, where its words are reported, and with 307, where they must not be: a
    // redirect is reported as such before the body is looked at.
    const std::string graphError =
        R"({"error":{"code":"ErrorAccessDenied","message":"Access is denied.","innerError":{}}})";
    const struct {
        CGraphAnswer answer;
        int wanted;
        Outcome outcome;
        const char* reply;
        bool atLogin;
    } cases[] = {
        {Answered(202), 202, Outcome::Accepted, "HTTP 202", false},
        {Answered(202, "{{{garbage"), 202, Outcome::Accepted, "HTTP 202", false},
        {Answered(200, R"({"id":"x"})"), 200, Outcome::Accepted, "HTTP 200", false},
        // Only Graph's own word for a mail taken counts.
        {Answered(200), 202, Outcome::Refused, "HTTP 200", false},
        {Answered(204), 202, Outcome::Refused, "HTTP 204", false},
        {Answered(
             401,
             R"({"error":{"code":"InvalidAuthenticationToken","message":"Lifetime validation failed, the token is expired."}})"),
         202, Outcome::Refused,
         "HTTP 401 InvalidAuthenticationToken: Lifetime validation failed, the token is expired.",
         true},
        {Answered(403, graphError), 202, Outcome::Refused,
         "HTTP 403 ErrorAccessDenied: Access is denied.", true},
        {Answered(
             400,
             R"({"error":{"code":"ErrorMimeContentInvalidBase64String","message":"Invalid base64 string for MIME content."}})"),
         202, Outcome::Refused,
         "HTTP 400 ErrorMimeContentInvalidBase64String: Invalid base64 string for MIME content.",
         false},
        // Garbage, a proxy's page, JSON of another form, an error with no words: the status.
        {Answered(500, "<html><body>upstream down{{{"), 202, Outcome::Refused, "HTTP 500", false},
        {Answered(500, R"({"error":"just a string"})"), 202, Outcome::Refused, "HTTP 500", false},
        {Answered(500, R"({"error":{"code":"x","code":"y"}})"), 202, Outcome::Refused, "HTTP 500",
         false},
        {Answered(503, R"({"error":{"code":"ServiceUnavailable"}})"), 202, Outcome::Refused,
         "HTTP 503 ServiceUnavailable", false},
        {Answered(500, R"({"error":{"code":"A\u0001B\nC","message":"\u3042"}})"), 202,
         Outcome::Refused, "HTTP 500 A?B?C: ???", false},
        {Answered(302), 202, Outcome::Refused, "HTTP 302 redirect, not followed", false},
        {Answered(307, graphError), 202, Outcome::Refused, "HTTP 307 redirect, not followed",
         false},
        {with(Kind::kBadRequest, 0, ""), 202, Outcome::NotSent, "", false},
        {with(Kind::kNotResolved, 0, ""), 202, Outcome::NoConnection, "", false},
        {with(Kind::kRefused, 0, ""), 202, Outcome::NoConnection, "", false},
        {with(Kind::kNoAnswer, 0, ""), 202, Outcome::NoAnswer, "", false},
        {with(Kind::kTimedOut, 0, ""), 202, Outcome::NoAnswer, "", false},
        {with(Kind::kUntrusted, 0, ""), 202, Outcome::Untrusted, "", false},
        {with(Kind::kBrokenOff, 0, ""), 202, Outcome::NoAnswer, "answer broken off or not HTTP",
         false},
        {with(Kind::kTooLarge, 0, ""), 202, Outcome::Refused, "answer too large, not read", false},
        {with(Kind::kTooLarge, 500, std::string(1000, 'x')), 202, Outcome::Refused,
         "HTTP 500 answer too large, not read", false},
        {with(Kind::kTooLarge, 202, ""), 202, Outcome::Refused,
         "HTTP 202 answer too large, not read", false},
        {with(Kind::kTooLarge, 401, ""), 202, Outcome::Refused,
         "HTTP 401 answer too large, not read", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.body.substr(0, 60) + " " + std::to_string(c.answer.status));
        const CGraphResult result = GraphResultOf(c.answer, c.wanted);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.reply, c.reply);
        EXPECT_EQ(result.atLogin, c.atLogin);
    }
    // Graph's words are the server's: kept to what a reply line keeps.
    const CGraphResult huge = GraphResultOf(
        Answered(500, R"({"error":{"code":"C","message":")" + std::string(5000, 'm') + "\"}}"),
        202);
    // The limit holds for the whole reply, the "HTTP 500 C: " in front included, so the cut falls
    // in the 5000 letters of the message and the status and code survive.
    EXPECT_EQ(huge.reply.size(), kMaxKeptReplyLine);
    EXPECT_EQ(huge.reply.compare(0, 12, "HTTP 500 C: "), 0);
}

TEST_F(GraphMail, TheFailureMailOfAGraphAccountGoesToGraphAndNotToAnySmtpServer) {
    // Slot 1 and not 0, so that a mix-up between the stored number and the index would show in the
    // index delivered and in the index the token source was asked for.
    StoreGraphAccount(profile, 1);
    CFailureContext context;
    context.targetLine = "HTTP | 80 | down.test";
    const std::vector<CAccountDelivery> deliveries =
        NotifyByMail(profile, "down.test", &context, Seams());
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].index, 1);
    EXPECT_TRUE(deliveries[0].delivered);
    EXPECT_EQ(deliveries[0].outcome, Outcome::Accepted);
    EXPECT_TRUE(NoSmtp());
    EXPECT_EQ(tokens->asked, std::vector<int>{1});
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, kSendUrl);
    EXPECT_EQ(requests[0].authorization, std::string("Bearer ") + kToken);
    std::string mime;
    // The 77 below is the length of the expected start: 26 for From, 22 for To, 23 for Subject,
    // each with its CRLF, and 6 for "Date: ". It stops there because the date that follows varies.
    ASSERT_TRUE(DecodeBase64(requests[0].body, mime));
    // The message the SMTP session would have carried, headers and all.
    EXPECT_EQ(mime.compare(0, 77,
                           "From:<watch@tovrel.test>\r\nTo:<ops@tovrel.test>\r\n"
                           "Subject:ServerService\r\nDate: "),
              0)
        << mime;
    for (const char* header : {"\r\nMessage-ID: <", "\r\nMIME-Version: 1.0\r\n",
                               "\r\nContent-Type: text/plain; charset=us-ascii\r\n"})
        EXPECT_NE(mime.find(header), std::string::npos) << header;
    const std::string body = "\r\n\r\nServer Stop(down.test)\r\nHTTP | 80 | down.test\r\n" +
                             FailureTimeText(context.failedAt) + "\r\n";
    // Without this check a mail shorter than the expected body would make the subtraction wrap
    // around, and substr would throw instead of giving a readable failure.
    ASSERT_GE(mime.size(), body.size());
    // Compared at the very end of the mail, so nothing may follow the time line.
    EXPECT_EQ(mime.substr(mime.size() - body.size()), body);
}

TEST_F(GraphMail, AGraphAccountThatCannotDeliverSaysWhyAndSendsNothingWithoutItsParts) {
    // The rows with asked false mostly carry a 202 that would mean success, so a send that went
    // out in spite of the missing part would be seen in the outcome as well as in the request
    // count.
    const struct {
        const char* name;
        std::string url;
        bool signedIn;
        std::string sender;
        CGraphAnswer answer;
        Outcome outcome;
        std::string reply;
        bool asked;  // Graph was asked at all
    } cases[] = {
        {"refused", kSendUrl, true, "w@x",
         Answered(403, R"({"error":{"code":"ErrorAccessDenied"}})"), Outcome::Refused,
         "HTTP 403 ErrorAccessDenied", true},
        {"silent", kSendUrl, true, "w@x", CGraphAnswer(), Outcome::NoAnswer, "", true},
        {"not signed in", kSendUrl, false, "w@x", Answered(202), Outcome::SignInNeeded, "", false},
        {"plain http", "http://localhost:18700/v1.0/me/sendMail", true, "w@x", Answered(202),
         Outcome::NotSent, "", false},
        {"line break", std::string(kSendUrl) + "\r\nX-A: b", true, "w@x", Answered(202),
         Outcome::NotSent, "", false},
        {"too long", "https://localhost/" + std::string(2100, 'a'), true, "w@x", Answered(202),
         Outcome::NotSent, "", false},
        {"japanese sender", kSendUrl, true, "\x82\xA0@x", Answered(202), Outcome::BadSender, "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through the whole loop, so the requests of the row before must go; the
        // store is made new for each row for the same reason.
        requests.clear();
        CMemoryProfileStore store;
        StoreGraphAccount(store, 0, c.url);
        // Overwrites the sender that StoreGraphAccount wrote, so it has to come after it.
        // FromMail1 belongs to index 0.
        store.WriteProfileString("Info", "FromMail1", c.sender);
        tokens->signedIn = c.signedIn;
        answer = c.answer;
        const std::vector<CAccountDelivery> deliveries = NotifyByMail(store, "x", nullptr, Seams());
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_FALSE(deliveries[0].delivered);
        EXPECT_EQ(deliveries[0].outcome, c.outcome);
        EXPECT_EQ(deliveries[0].reply, c.reply);
        EXPECT_EQ(requests.size(), c.asked ? 1u : 0u);
        EXPECT_TRUE(NoSmtp());
    }
    // A program without the exchange (no seam) sends nothing and says so.
    CMemoryProfileStore store;
    StoreGraphAccount(store, 0);
    CMailSeams seams = Seams();
    // An empty function is how a program without the exchange looks to the mail code. The account
    // is complete and signed in, which leaves the missing exchange as the one reason for NotSent.
    seams.webRequest = nullptr;
    tokens->signedIn = true;
    const std::vector<CAccountDelivery> none = NotifyByMail(store, "x", nullptr, seams);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].outcome, Outcome::NotSent);
}

TEST_F(GraphMail, TheTrialSendAndTheDailyCheckOfAGraphAccount) {
    // The account is handed over directly, with no profile store between, as a trial may be made
    // with settings that are not saved.
    CTrialSendResult trial = TrialSendAccount(GraphAccount(2), Seams());
    EXPECT_EQ(trial.outcome, Outcome::Accepted);
    EXPECT_FALSE(trial.plain);
    EXPECT_EQ(TrialSendReport({{2, trial}}),
              "テスト送信の結果\nアカウント3（Microsoft "
              "365（Graph））：サーバーがメールを受け付けました。");
    ASSERT_EQ(requests.size(), 1u);
    std::string mime;
    ASSERT_TRUE(DecodeBase64(requests[0].body, mime));
    // The trial text is compared in its encoded form, as the mail carries it, and the blank line
    // before it makes sure that it is found as the start of the body.
    EXPECT_NE(mime.find("\r\n\r\n" + Iso2022JpFromCp932("Server Stop(テスト送信)") + "\r\n"),
              std::string::npos)
        << "not the trial text";

    answer =
        Answered(403, R"({"error":{"code":"ErrorAccessDenied","message":"Access is denied."}})");
    trial = TrialSendAccount(GraphAccount(2), Seams());
    const std::string report = TrialSendReport({{2, trial}});
    EXPECT_NE(report.find("（HTTP 403 ErrorAccessDenied: Access is denied.）"), std::string::npos)
        << report;
    // A refusal at login adds advice to the server's words: the report names the permission needed
    // to send and asks for a new sign-in.
    EXPECT_NE(report.find("Mail.Send"), std::string::npos) << report;
    EXPECT_NE(report.find("もう一度サインインしてください。"), std::string::npos) << report;

    // The daily check asks who the account is, at the send address's origin, and sends nothing.
    requests.clear();
    answer = Answered(200, R"({"displayName":"Ops","mail":"watch@tovrel.test"})");
    const CTrialSendResult check = CheckAccountLogin(GraphAccount(0), Seams());
    EXPECT_TRUE(AccountCheckPassed(check));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // Derived from the account's send address, by the same rule as the table of addresses above:
    // the origin stays and the path becomes /v1.0/me.
    EXPECT_EQ(requests[0].url, "https://localhost:18700/v1.0/me");
    EXPECT_EQ(requests[0].body, "");
    // This error has a code but no message, so the line below ends after the code, without a
    // colon.
    answer = Answered(401, R"({"error":{"code":"InvalidAuthenticationToken"}})");
    const CTrialSendResult refused = CheckAccountLogin(GraphAccount(0), Seams());
    EXPECT_FALSE(AccountCheckPassed(refused));
    EXPECT_EQ(AccountResultLine(0, refused),
              "アカウント1（Microsoft 365（Graph））：サーバーが受け付けませんでした。（HTTP 401 "
              "InvalidAuthenticationToken）");
    EXPECT_TRUE(NoSmtp());
}

}  // namespace
