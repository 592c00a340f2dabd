// What each chat service is sent for a notice, read back as that service reads it: the JSON
// parsed strictly, the Adaptive Card's structure, Chatwork's header and form field; texts with
// quotes, backslashes, control characters, <>& and non-ASCII stay well-formed; the events and
// bits of the notices, the time, the rules of an address and what an answer means.
#include "notify/ChatPayload.h"
#include "notify/NoticeTexts.h"
#include "settings/ChatDestination.h"
#include "settings/MemoryProfileStore.h"
#include "tests/support/Cp932Utf8ForTests.h"
#include "text/PercentEncoding.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Differs from the foundAt of Down in day, hour, minute and second, so a test can tell which of
// the two moments went into a message.
const CMailTime kNow{2027, 1, 3, 9, 5, 7, 540};

// The texts are code page 932, as notices carry them; they become UTF-8 only through the converter
// handed to ChatMessageOf.
CNotice Down(const std::string& line, const std::string& address) {
    CNotice notice;
    notice.kind = NoticeKind::kDown;
    notice.line = notice.targetText = line;
    notice.kindText = "HTTP";
    notice.portText = "80";
    notice.address = address;
    notice.cause = FailureCause::kRefused;
    notice.foundAt = CMailTime{2027, 1, 2, 23, 59, 1, 540};
    return notice;
}

// The address meets the rules for each kind, so a test changes only the part it is about. The
// number 2 shows up again in the destination's name.
CChatDestination Destination(ChatKind kind, std::string token = "") {
    CChatDestination destination;
    destination.number = 2;
    destination.kind = static_cast<uint32_t>(kind);
    destination.url = "https://localhost:18700/hook/KEY";
    destination.token = std::move(token);
    return destination;
}

// Gives the expected UTF-8 for a code page 932 literal. It checks with EXPECT because ASSERT
// cannot be used in a function that returns a value.
std::string Utf8(const std::string& cp932) {
    std::string utf8;
    EXPECT_TRUE(TestUtf8FromCp932(cp932, utf8));
    return utf8;
}

// Strict: a body that is no well-formed JSON (or not UTF-8) fails the test here.
json Parsed(const std::string& body) {
    // With exceptions turned off, malformed text comes back as a discarded value, so the failure
    // can be reported together with the body.
    json value = json::parse(body, nullptr, false);
    EXPECT_FALSE(value.is_discarded()) << body;
    return value;
}

TEST(ChatPayload, TeamsGetsAMessageWithOneAdaptiveCardOfTextBlocks) {
    const CChatMessage message =
        ChatMessageOf(Down("HTTP　|　80ポート　|　web01", "web01"), kNow, TestUtf8FromCp932);
    const CChatRequest request = BuildChatRequest(Destination(ChatKind::kTeams), message);
    EXPECT_EQ(request.contentType, "application/json; charset=utf-8");
    // Plain http is asked for only by a webhook whose own address is http.
    EXPECT_FALSE(request.allowHttp);
    EXPECT_TRUE(request.headers.empty());
    const json body = Parsed(request.body);
    EXPECT_EQ(body["type"], "message");
    ASSERT_TRUE(body["attachments"].is_array());
    ASSERT_EQ(body["attachments"].size(), 1u);
    const json& attachment = body["attachments"][0];
    EXPECT_EQ(attachment["contentType"], "application/vnd.microsoft.card.adaptive");
    const json& card = attachment["content"];
    EXPECT_EQ(card["type"], "AdaptiveCard");
    EXPECT_EQ(card["version"], "1.4");
    ASSERT_TRUE(card["body"].is_array());
    std::vector<std::string> lines;
    // Each line of the message has a block of its own, and each must wrap or a long target line
    // would be cut off in the card.
    for (const json& block : card["body"]) {
        EXPECT_EQ(block["type"], "TextBlock");
        EXPECT_EQ(block["wrap"], true);
        lines.push_back(block["text"].get<std::string>());
    }
    ASSERT_GE(lines.size(), 3u);
    // Only the first block, the title, is checked for bold.
    EXPECT_EQ(card["body"][0]["weight"], "Bolder");
    EXPECT_EQ(lines[0], Utf8("【停止】HTTP web01"));
    std::string joined;
    // Joining the blocks with line breaks must give the message's text exactly, which shows that
    // no line is lost, added or reordered on the way into the card.
    for (const std::string& line : lines) joined += (joined.empty() ? "" : "\n") + line;
    EXPECT_EQ(joined, message.text);
}

TEST(ChatPayload, EachServiceGetsTheNoticeInItsOwnField) {
    const CChatMessage message =
        ChatMessageOf(Down("HTTP　|　80ポート　|　web01", "web01"), kNow, TestUtf8FromCp932);
    struct Case {
        ChatKind kind;
        const char* field;
    };
    for (const Case& c : {Case{ChatKind::kSlack, "text"}, Case{ChatKind::kGoogleChat, "text"},
                          Case{ChatKind::kDiscord, "content"}}) {
        SCOPED_TRACE(ChatKindName(c.kind));
        const CChatRequest request = BuildChatRequest(Destination(c.kind), message);
        EXPECT_EQ(request.contentType, "application/json; charset=utf-8");
        const json body = Parsed(request.body);
        // The comparison is exact for Slack as well because this notice has no <, > or &, which
        // Slack would get escaped.
        EXPECT_EQ(body[c.field], message.text);
        EXPECT_TRUE(request.headers.empty());
    }
    // Discord: a target's line never mentions anybody.
    const json discord = Parsed(BuildChatRequest(Destination(ChatKind::kDiscord), message).body);
    // An empty parse list tells Discord to turn no text into a mention, so "@everyone" in a
    // target's name stays plain text.
    EXPECT_EQ(discord["allowed_mentions"]["parse"], json::array());
    EXPECT_NE(message.text.find(Utf8("原因：")), std::string::npos) << message.text;
}

TEST(ChatPayload, ChatworkGetsItsTokenHeaderAndTheBodyFormField) {
    const CChatMessage message =
        ChatMessageOf(Down("HTTP　|　80ポート　|　web01", "web01"), kNow, TestUtf8FromCp932);
    const CChatRequest request =
        BuildChatRequest(Destination(ChatKind::kChatwork, "0123abcdTOKEN"), message);
    EXPECT_EQ(request.contentType, "application/x-www-form-urlencoded");
    // The token travels in the header only: the form below has the single field "body".
    ASSERT_EQ(request.headers.size(), 1u);
    EXPECT_EQ(request.headers[0].first, "X-ChatWorkToken");
    EXPECT_EQ(request.headers[0].second, "0123abcdTOKEN");
    std::map<std::string, std::string> fields;
    // Decoding the form and comparing the result tests the escaping as the receiver sees it,
    // without fixing how each byte is written.
    ASSERT_TRUE(ParseFormFields(request.body, fields)) << request.body;
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields["body"], message.text);
}

TEST(ChatPayload, TheWebhookGetsEveryFieldAndTheBearerTokenWhenThereIsOne) {
    const CChatMessage message =
        ChatMessageOf(Down("HTTP　|　80ポート　|　web01", "web01"), kNow, TestUtf8FromCp932);
    CChatDestination plain = Destination(ChatKind::kWebhook);
    // The webhook is the kind that may use plain http, here to a receiver on the same machine; the
    // address is what makes allowHttp true.
    plain.url = "http://127.0.0.1:18701/hook";
    const CChatRequest request = BuildChatRequest(plain, message);
    EXPECT_TRUE(request.allowHttp);
    EXPECT_TRUE(request.headers.empty());
    const json body = Parsed(request.body);
    EXPECT_EQ(body["event"], "down");
    EXPECT_EQ(body["target"], Utf8("HTTP　|　80ポート　|　web01"));
    EXPECT_EQ(body["kind"], "HTTP");
    EXPECT_EQ(body["address"], "web01");
    // The moment the failure was found, not kNow: the offset of 540 minutes is written as +09:00.
    EXPECT_EQ(body["time"], "2027-01-02T23:59:01+09:00");
    EXPECT_EQ(body["cause"], Utf8(CauseWords(FailureCause::kRefused)));
    EXPECT_EQ(body["text"], message.text);
    // Exactly the seven fields checked above, so a field added to the body must be added here too.
    EXPECT_EQ(body.size(), 7u);

    const CChatRequest withToken =
        BuildChatRequest(Destination(ChatKind::kWebhook, "s3cret"), message);
    // Without a token there is no Authorization header at all, rather than one with an empty
    // value.
    ASSERT_EQ(withToken.headers.size(), 1u);
    EXPECT_EQ(withToken.headers[0].first, "Authorization");
    EXPECT_EQ(withToken.headers[0].second, "Bearer s3cret");
}

TEST(ChatPayload, HostileTextsGiveWellFormedJsonAndFormFields) {
    struct Case {
        const char* name;
        std::string line;     // code page 932
        std::string address;  // code page 932
        std::string utf8;     // what the target field must hold
    };
    // The string with a NUL is put together from pieces because a plain literal would end at it,
    // and "a\x08" stands apart from "b" because the escape would otherwise take the b as a hex
    // digit. Half-width kana are one byte each in code page 932, so three bytes give three
    // characters. A lead byte with nothing after it becomes U+FFFD, which keeps the result valid
    // UTF-8.
    const std::vector<Case> cases = {
        {"quotes and backslashes", "HTTP\"|\\80\\\"|'x", "a\"b\\c", "HTTP\"|\\80\\\"|'x"},
        {"control characters", std::string("T\x01\x1f\t\r\nX\x7f") + std::string(1, '\0') + "Z",
         "a\x08"
         "b",
         std::string("T\x01\x1f\t\r\nX\x7f") + std::string(1, '\0') + "Z"},
        {"markup", "<script>&amp;</script>", "<b>&", "<script>&amp;</script>"},
        {"Japanese", "HTTP　|　80ポート　|　例え.jp", "例え.jp", u8"HTTP　|　80ポート　|　例え.jp"},
        {"half-width kana", "\xB1\xB6\xDE", "x", u8"ｱｶﾞ"},
        {"a lone lead byte", "web\x83", "web\x83", u8"web\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNotice notice = Down(c.line, c.address);
        // Puts the difficult text into a second field of the notice as well, beside the target
        // line.
        notice.detail = c.line;
        const CChatMessage message = ChatMessageOf(notice, kNow, TestUtf8FromCp932);
        EXPECT_EQ(message.target, c.utf8);
        // Starts at 1 to leave out 0, the kind of a destination that is not set up. Each gets a
        // token, since Chatwork cannot do without one.
        for (uint32_t kind = 1; kind < kChatKindCount; ++kind) {
            const CChatDestination destination = Destination(static_cast<ChatKind>(kind), "t");
            SCOPED_TRACE(ChatKindName(destination.Kind()));
            const CChatRequest request = BuildChatRequest(destination, message);
            if (destination.Kind() == ChatKind::kChatwork) {
                std::map<std::string, std::string> fields;
                ASSERT_TRUE(ParseFormFields(request.body, fields));
                EXPECT_EQ(fields["body"], message.text);
                for (char ch : request.body) {
                    const unsigned char byte = static_cast<unsigned char>(ch);
                    // A raw & would start a second field and a raw + would be read as a space, so
                    // both have to be percent-escaped like control and non-ASCII bytes. The =
                    // after the field's name is allowed.
                    EXPECT_TRUE(byte > 0x20 && byte < 0x7F && ch != '&' && ch != '+')
                        << "a byte of the form that is not escaped: " << int(byte);
                    // Stops at the first such byte, or one bad body would report a failure for
                    // each of its bytes.
                    if (!(byte > 0x20 && byte < 0x7F)) break;
                }
                continue;
            }
            const json body = Parsed(request.body);
            if (destination.Kind() == ChatKind::kWebhook) {
                EXPECT_EQ(body["target"], c.utf8);
                // The expected address comes from Utf8Text with the same converter; only the
                // target is compared with bytes written out by hand.
                EXPECT_EQ(body["address"], Utf8Text(c.address, TestUtf8FromCp932));
            }
            // No raw control byte in the JSON text: each is escaped.
            for (char ch : request.body)
                EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << "a raw control byte";
        }
        // Slack reads <, > and & as its markup: they reach it escaped.
        const json slack = Parsed(BuildChatRequest(Destination(ChatKind::kSlack), message).body);
        // Taken after JSON parsing, so this is what Slack itself would read. The & is not searched
        // for, because the escapes for < and > contain one.
        const std::string text = slack["text"];
        EXPECT_EQ(text.find('<'), std::string::npos);
        EXPECT_EQ(text.find('>'), std::string::npos);
    }
}

TEST(ChatPayload, DiscordTakesAtMostTwoThousandCharacters) {
    std::string longLine;
    // 2500 characters take 5000 bytes in code page 932 and 7500 in UTF-8, so a limit counted in
    // bytes would give a different result from one counted in characters.
    for (int i = 0; i < 2500; ++i) longLine += "例";
    const CChatMessage message = ChatMessageOf(Down(longLine, "x"), kNow, TestUtf8FromCp932);
    const json body = Parsed(BuildChatRequest(Destination(ChatKind::kDiscord), message).body);
    const std::string content = body["content"];
    size_t characters = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped, so the three bytes of 例 count as
    // one.
    for (char ch : content) characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    // Exactly 2000 rather than at most: the text is filled up to the limit. A cut in the middle of
    // a character would already have failed in Parsed as invalid UTF-8.
    EXPECT_EQ(characters, 2000u);
}

TEST(ChatPayload, EachNoticeHasItsEventAndItsBit) {
    struct Case {
        NoticeKind kind;
        const char* event;
        uint32_t bit;
    };
    // The bits are stored in the profile as a destination's mask, so an existing kind must keep
    // its bit or saved choices would mean other notices. A new kind takes the next power of two,
    // 1024.
    const Case cases[] = {
        {NoticeKind::kDown, "down", 1},
        {NoticeKind::kBackUp, "up", 2},
        {NoticeKind::kCertificateEnding, "certificate", 4},
        {NoticeKind::kWatchGap, "gap", 8},
        {NoticeKind::kAccountCheckFailed, "account", 16},
        {NoticeKind::kDeliveryFailed, "delivery", 32},
        {NoticeKind::kUnexamined, "unexamined", 64},
        {NoticeKind::kReminder, "reminder", 128},
        {NoticeKind::kSummary, "summary", 256},
        {NoticeKind::kUnstable, "unstable", 512},
        {NoticeKind::kAnswered, "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ChatNoticeEvent(c.kind), c.event);
        EXPECT_EQ(ChatNoticeBit(c.kind), c.bit) << c.event;
        // The full mask lets through each kind that has a bit; kAnswered has none and stays
        // unheard even then.
        EXPECT_EQ(ChatHears(ProfileKeys::kAllChannelNotices, c.kind), c.bit != 0) << c.event;
        // Taking out just its own bit must silence a kind. For kAnswered the mask stays whole, as
        // ~0 removes nothing, and the answer is still no.
        EXPECT_FALSE(ChatHears(ProfileKeys::kAllChannelNotices & ~c.bit, c.kind)) << c.event;
    }
    // The test message has an event name of its own and takes the current time, as it belongs to
    // no notice.
    const CChatMessage test = TestChatMessage(kNow, TestUtf8FromCp932);
    EXPECT_EQ(test.event, "test");
    EXPECT_EQ(test.time, "2027-01-03T09:05:07+09:00");
    EXPECT_NE(test.text.find(Utf8("テスト送信")), std::string::npos);
}

TEST(ChatPayload, TheTimeIsIso8601WithItsOffset) {
    // The last member is the offset in minutes: 540 is 9 hours, -300 is 5 hours behind, and 345 is
    // 5 hours and 45 minutes. An offset of 0 is written +00:00, not Z.
    EXPECT_EQ(Iso8601Time({2027, 1, 3, 9, 5, 7, 540}), "2027-01-03T09:05:07+09:00");
    EXPECT_EQ(Iso8601Time({2026, 12, 31, 23, 0, 0, -300}), "2026-12-31T23:00:00-05:00");
    EXPECT_EQ(Iso8601Time({2026, 7, 1, 0, 0, 0, 0}), "2026-07-01T00:00:00+00:00");
    EXPECT_EQ(Iso8601Time({2026, 7, 1, 0, 0, 0, 345}), "2026-07-01T00:00:00+05:45");
    // A notice without its own moment is told with the moment it is posted.
    CNotice gap;
    // foundAt is left unset here, unlike in Down, and the time falls back to kNow.
    gap.kind = NoticeKind::kWatchGap;
    EXPECT_EQ(ChatMessageOf(gap, kNow, TestUtf8FromCp932).time, "2027-01-03T09:05:07+09:00");
}

TEST(ChatDestinationRules, AnAddressIsHttpsShortAndPlain) {
    struct Case {
        ChatKind kind;
        std::string url;
        ChatUrlProblem problem;
    };
    // The part before the padding is 27 characters long, so the address comes to exactly 2048, the
    // longest allowed; one more character makes it too long.
    const std::string longUrl = "https://hooks.example.test/" + std::string(2048 - 27, 'a');
    // The scheme is matched without regard to case. An address with no host counts as kNotHttps,
    // not as a problem of its own. Spaces, line breaks, NUL and non-ASCII bytes are refused, since
    // they could break up or alter the request line. The last address gives its length, 13,
    // because it would otherwise end at the NUL.
    const std::vector<Case> cases = {
        {ChatKind::kSlack, "https://hooks.slack.com/services/T/B/x", ChatUrlProblem::kNone},
        {ChatKind::kSlack, "HTTPS://hooks.slack.com/x", ChatUrlProblem::kNone},
        {ChatKind::kSlack, "", ChatUrlProblem::kEmpty},
        {ChatKind::kSlack, "http://hooks.slack.com/x", ChatUrlProblem::kNotHttps},
        {ChatKind::kTeams, "ftp://x/y", ChatUrlProblem::kNotHttps},
        {ChatKind::kTeams, "https://", ChatUrlProblem::kNotHttps},
        {ChatKind::kTeams, "https:///path", ChatUrlProblem::kNotHttps},
        {ChatKind::kWebhook, "http://127.0.0.1:8080/hook", ChatUrlProblem::kNone},
        {ChatKind::kWebhook, "https://127.0.0.1/hook", ChatUrlProblem::kNone},
        {ChatKind::kChatwork, longUrl, ChatUrlProblem::kNone},
        {ChatKind::kChatwork, longUrl + "a", ChatUrlProblem::kTooLong},
        {ChatKind::kDiscord, "https://x/a b", ChatUrlProblem::kBadCharacter},
        {ChatKind::kDiscord, "https://x/a\r\nX-Evil: 1", ChatUrlProblem::kBadCharacter},
        {ChatKind::kDiscord, "https://x/a\n", ChatUrlProblem::kBadCharacter},
        {ChatKind::kDiscord, "https://x/\x83\x65", ChatUrlProblem::kBadCharacter},
        {ChatKind::kDiscord, std::string("https://x/a\0b", 13), ChatUrlProblem::kBadCharacter},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckChatUrl(c.kind, c.url), c.problem) << c.url.substr(0, 60);
    // User name, password, port and path are all left out, so the host can be shown without giving
    // away the secret parts of the address.
    EXPECT_EQ(ChatUrlHost("https://user:pw@hooks.slack.com:443/services/x"), "hooks.slack.com");
    // The colons inside the brackets belong to the IPv6 address; only the one after ] starts the
    // port.
    EXPECT_EQ(ChatUrlHost("https://[::1]:8443/x"), "[::1]");
    EXPECT_EQ(ChatUrlHost("not a url"), "");
    EXPECT_TRUE(IsPlainHttpUrl("HTTP://x"));
    // The token is put into a header as it is, so a line break in it would begin a header of its
    // own.
    EXPECT_FALSE(IsHeaderSafeToken("abc\r\nX: y"));
    EXPECT_TRUE(IsHeaderSafeToken("abc-DEF_123"));
}

TEST(ChatDestinationRules, AStoredDestinationThatMayNotBePostedToSaysWhy) {
    CChatDestination good = Destination(ChatKind::kSlack);
    // An empty text means that the destination may be posted to; otherwise the text gives the
    // reason.
    EXPECT_EQ(ChatDestinationFault(good), "");
    CChatDestination http = Destination(ChatKind::kSlack);
    http.url = "http://hooks.slack.com/x";
    EXPECT_NE(ChatDestinationFault(http), "");
    // Chatwork needs a token, while Slack passed above without one.
    CChatDestination noToken = Destination(ChatKind::kChatwork);
    EXPECT_NE(ChatDestinationFault(noToken), "");
    // A webhook's token is optional, but one that is given must be fit for a header.
    CChatDestination badToken = Destination(ChatKind::kWebhook, "a\r\nb");
    EXPECT_NE(ChatDestinationFault(badToken), "");
    CChatDestination noKind = Destination(ChatKind::kSlack);
    // A stored number may name no known kind, for instance in a damaged profile; it has to be
    // refused and not used as an index.
    noKind.kind = 9;
    EXPECT_NE(ChatDestinationFault(noKind), "");
    EXPECT_EQ(ChatDestinationName(Destination(ChatKind::kSlack)), "通知先2（Slack）");
}

TEST(ChatDestinationRules, ADestinationIsReadAndWrittenWholeWithItsSecretsProtected) {
    CMemoryProfileStore profile;
    // A destination never stored reads as kind 0, not set up, but with all notices chosen, so that
    // setting only a kind makes it hear everything.
    CChatDestination missing = ReadChatDestination(profile, 3);
    EXPECT_EQ(missing.kind, 0u);
    EXPECT_EQ(missing.notices, ProfileKeys::kAllChannelNotices);
    CChatDestination written = Destination(ChatKind::kChatwork, "tok");
    written.number = 3;
    // 5 is 1 + 4, down and certificate: a value other than the default, so a mask that was not
    // written would be noticed.
    written.notices = 5;
    ASSERT_TRUE(WriteChatDestination(profile, written));
    const CChatDestination read = ReadChatDestination(profile, 3);
    // The number under which Chatwork is stored. Renumbering the kinds would turn saved
    // destinations into those of another service.
    EXPECT_EQ(read.kind, 5u);
    EXPECT_EQ(read.url, written.url);
    EXPECT_EQ(read.token, "tok");
    EXPECT_EQ(read.notices, 5u);
    // The address is kept as a secret like the token, since for many chat services whoever knows
    // it can post.
    EXPECT_EQ(profile.GetProfileSecret("Notify", "ChannelUrl3"), written.url);
    EXPECT_EQ(profile.GetProfileSecret("Notify", "ChannelToken3"), "tok");
    // The keys end in the destination's number, so writing number 3 leaves number 2 not set up.
    EXPECT_EQ(ReadChatKind(profile, 2), 0u);
}

TEST(ChatAnswer, WhatAnAnswerMeans) {
    using Kind = CChatAnswer::Kind;
    using Outcome = CChatVerdict::Outcome;
    struct Case {
        Kind kind;
        int status;
        const char* retryAfter;
        Outcome outcome;
        unsigned seconds;
    };
    // 60 s is the longest wait accepted and 61 already fails. 99999999999 does not fit in 32 bits
    // and must fail rather than wrap to a small wait. A redirect is a failure, and so is 100, as
    // only the 2xx answers count as delivered. kTooLarge comes with status 200 and still fails:
    // the kind of the answer goes before its status.
    const Case cases[] = {
        {Kind::kAnswered, 200, "", Outcome::kDelivered, 0},
        {Kind::kAnswered, 202, "", Outcome::kDelivered, 0},
        {Kind::kAnswered, 204, "", Outcome::kDelivered, 0},
        {Kind::kAnswered, 429, "5", Outcome::kRetry, 5},
        {Kind::kAnswered, 429, "0", Outcome::kRetry, 0},
        {Kind::kAnswered, 429, "60", Outcome::kRetry, 60},
        {Kind::kAnswered, 429, "61", Outcome::kFailed, 0},
        {Kind::kAnswered, 429, "99999999999", Outcome::kFailed, 0},
        {Kind::kAnswered, 429, "-1", Outcome::kFailed, 0},
        {Kind::kAnswered, 429, "Wed, 21 Oct 2026 07:28:00 GMT", Outcome::kFailed, 0},
        {Kind::kAnswered, 429, "", Outcome::kFailed, 0},
        {Kind::kAnswered, 301, "", Outcome::kFailed, 0},
        {Kind::kAnswered, 302, "", Outcome::kFailed, 0},
        {Kind::kAnswered, 400, "", Outcome::kFailed, 0},
        {Kind::kAnswered, 403, "", Outcome::kFailed, 0},
        {Kind::kAnswered, 404, "", Outcome::kFailed, 0},
        {Kind::kAnswered, 500, "", Outcome::kFailed, 0},
        {Kind::kAnswered, 100, "", Outcome::kFailed, 0},
        {Kind::kNoAnswer, 0, "", Outcome::kFailed, 0},
        {Kind::kUntrusted, 0, "", Outcome::kFailed, 0},
        {Kind::kTimedOut, 0, "", Outcome::kFailed, 0},
        {Kind::kTooLarge, 200, "", Outcome::kFailed, 0},
        {Kind::kBrokenOff, 0, "", Outcome::kFailed, 0},
        {Kind::kBadRequest, 0, "", Outcome::kFailed, 0},
        {Kind::kRefused, 0, "", Outcome::kFailed, 0},
        {Kind::kNotResolved, 0, "", Outcome::kFailed, 0},
    };
    for (const Case& c : cases) {
        CChatAnswer answer;
        answer.kind = c.kind;
        answer.status = c.status;
        answer.retryAfter = c.retryAfter;
        const CChatVerdict verdict = JudgeChatAnswer(answer);
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.status) +
                     " " + c.retryAfter);
        EXPECT_EQ(verdict.outcome, c.outcome);
        // 0 is also a real wait, for "Retry-After: 0", so a caller has to look at the outcome and
        // not take 0 to mean no retry.
        EXPECT_EQ(verdict.retrySeconds, c.seconds);
        // There are words for each outcome, delivery included, so whoever shows a verdict needs no
        // text of their own.
        EXPECT_FALSE(verdict.words.empty());
    }
}

}  // namespace
