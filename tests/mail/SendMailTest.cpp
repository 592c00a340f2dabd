// The session logic against a fake connection: the whole order of a session with the
// failure mail's standard headers, every way out, the account keys, the port rule, the
// length rule, the failure context, Base64, and what each account's replies tell of its mail.
#include "mail/SendMail.h"
#include "settings/MemoryProfileStore.h"
#include "tests/mail/FakeSmtpConnection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using ::testing::ElementsAreArray;

namespace {

using Result = ISmtpConnection::ConnectResult;

// The index counts from zero while the keys end in a digit from 1, so index 0 fills StmpMail1,
// SmtpAcaunt1 and so on. The port and MailCheck keys are left alone: a test that needs them writes
// them itself, and without a port key the session connects to port 25. The password goes in
// through WriteProfileSecret, unlike the other values.
void SetAccount(CMemoryProfileStore& store, int index, const std::string& server,
                const std::string& user, const std::string& password, const std::string& sender,
                const std::string& recipient) {
    store.WriteProfileString("Info", MailAccountKey("StmpMail", index).c_str(), server);
    store.WriteProfileString("Info", MailAccountKey("SmtpAcaunt", index).c_str(), user);
    store.WriteProfileSecret("Info", MailAccountKey("SmtpPassword", index).c_str(), password);
    store.WriteProfileString("Info", MailAccountKey("FromMail", index).c_str(), sender);
    store.WriteProfileString("Info", MailAccountKey("Mail", index).c_str(), recipient);
}

// Each test gets a fresh store and a fresh fake world. Run drives a real CSendMail against both,
// and the test then reads what happened from the world: trace for the order of events, sentLines
// for the data sent, output for what was printed.
class SendMailSession : public ::testing::Test {
protected:
    // One-letter credentials keep the Base64 lines easy to check: "u" is sent as "dQ==" and "p" as
    // "cA==", the strings that the expected dialogues contain.
    void SetUp() override { SetAccount(store, 0, "127.0.0.1", "u", "p", "a@x", "b@y"); }

    // Builds a new CSendMail for each call and returns its result, 0 or -1 in these tests. The
    // world keeps adding to its trace, so a test that runs twice and looks at positions or counts
    // must assign a fresh CFakeSmtpWorld in between.
    int Run(const std::string& text = "host1") {
        CSendMail mail(store, world.Seams());
        return mail.SendByAccount(0, text);
    }
    // Compares whole events, so a sent line has to be given with the "send " in front and the CR
    // LF behind it.
    int Count(const std::string& event) const {
        return static_cast<int>(std::count(world.trace.begin(), world.trace.end(), event));
    }

    // Replacing the world doesn't touch the store: changed settings stay in force for the next Run
    // until the test writes them again.
    CMemoryProfileStore store;
    CFakeSmtpWorld world;
};

// The complete dialogue, with each pause where it belongs: 10 before reads, 12 between
// commands. The standard headers go between "Subject:" and the empty line without pauses
// of their own; the fake's stamp fixes their values. The reply to AUTH LOGIN is read (its
// 334 lets the user name follow), the one read that the dialogue once went without.
const std::vector<std::string> kCompleteSession = {
    "start",
    "socket",
    "connect 127.0.0.1:25",
    "pause 300",
    "receive",
    "hostname",
    "pause 300",
    "send EHLO testhost\r\n",
    "pause 300",
    "receive",
    "pause 300",
    "send AUTH LOGIN\r\n",
    "pause 300",
    "receive",
    "send dQ==\r\n",
    "pause 300",
    "receive",
    "pause 300",
    "send cA==\r\n",
    "pause 300",
    "receive",
    "pause 300",
    "send MAIL FROM:<a@x>\r\n",
    "pause 300",
    "receive",
    "pause 300",
    "send RCPT TO:<b@y>\r\n",
    "pause 300",
    "receive",
    "pause 300",
    "send DATA\r\n",
    "pause 300",
    "receive",
    "pause 300",
    "send From:<a@x>\r\n",
    "pause 300",
    "send To:<b@y>\r\n",
    "pause 300",
    "send Subject:ServerService\r\n",
    "send Date: Thu, 24 Dec 2026 20:31:05 +0900\r\n",
    "send Message-ID: <1dd73a1b2c3d4e5.0123456789abcdef@testhost>\r\n",
    "send MIME-Version: 1.0\r\n",
    "send Content-Type: text/plain; charset=us-ascii\r\n",
    "send Content-Transfer-Encoding: 7bit\r\n",
    "pause 300",
    "send \r\n",
    "send Server Stop(host1)\r\n",
    "pause 300",
    "send .\r\n",
    "pause 300",
    "receive",
    "pause 300",
    "send QUIT\r\n",
    "pause 300",
    "receive",
    "close",
    "release",
};

TEST_F(SendMailSession, CompleteSessionRunsTheWholeDialogueInOrder) {
    EXPECT_EQ(Run(), 0);
    EXPECT_THAT(world.trace, ElementsAreArray(kCompleteSession));
    EXPECT_EQ(world.pauses, 22);
    EXPECT_EQ(world.connections, 1);
}

TEST_F(SendMailSession, EveryReplyGoesToTheOutputWithALineFeedAndNothingElseDoes) {
    const std::vector<std::string> replies = {
        "220 greeting\r\n",     "250-EHLO\r\n250 AUTH LOGIN\r\n",
        "334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n",
        "535 no\r\n",           "250 from\r\n",
        "250 rcpt\r\n",         "354 go\r\n",
        "250 queued\r\n",       ""};
    std::string expected;
    for (const std::string& reply : replies) {
        world.replies.push_back(reply);
        expected += reply + "\n";
    }
    store.WriteProfileSecret("Info", "SmtpPassword1", "s3cret-Pass");
    // A refused password changes nothing; an empty read (peer closed) is a success.
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(world.output, expected);
    EXPECT_EQ(world.output.find("s3cret-Pass"), std::string::npos);
    EXPECT_EQ(world.output.find(CSendMail::EncodeBase64("s3cret-Pass")), std::string::npos);
    EXPECT_EQ(Count("send " + CSendMail::EncodeBase64("s3cret-Pass") + "\r\n"), 1);
}

// On a plain port other than 25 (where the greeting is read whole, to find STARTTLS after it).
TEST_F(SendMailSession, AReceiveGetsAtMost1024Bytes) {
    store.WriteProfileString("Info", "SmtpPortNo1", "2525");
    world.replies.push_back(std::string(3000, 'x'));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(world.output.substr(0, 1025), std::string(1024, 'x') + "\n");
}

// One row of the table of endings: how to set up the fake, and what the session must then return
// and have sent last. arrange is a plain function pointer, so its lambdas can't capture anything
// and work on the world they are given.
struct CWayOut {
    const char* name;
    void (*arrange)(CFakeSmtpWorld&);
    int result;
    const char* lastSend;  // nullptr: nothing sent
    bool started;          // the library was started, so it is released once
};

// GoogleTest finds this overload by argument type and prints the row's name in place of the raw
// bytes of the struct.
void PrintTo(const CWayOut& way, std::ostream* out) { *out << way.name; }

// Takes the parameter through WithParamInterface because SendMailSession already derives from
// ::testing::Test, which TestWithParam would bring in a second time.
class SendMailWayOut : public SendMailSession, public ::testing::WithParamInterface<CWayOut> {};

TEST_P(SendMailWayOut, EndsWithOneCloseAndOneReleaseAndTheDescribedResult) {
    const CWayOut& way = GetParam();
    // Must come before Run, since the session reads the fake's failure settings while it goes.
    way.arrange(world);
    EXPECT_EQ(Run(), way.result);
    if (way.lastSend == nullptr) {
        EXPECT_TRUE(world.sentLines.empty());
    } else {
        // An assertion and not an expectation, because back() on an empty vector is undefined.
        ASSERT_FALSE(world.sentLines.empty());
        EXPECT_EQ(world.sentLines.back(), way.lastSend);
    }
    EXPECT_EQ(Count("release"), way.started ? 1 : 0);
    // Checked for every row, including the one where the library doesn't start; the exact number
    // for the started sessions follows below.
    EXPECT_LE(Count("close"), 1);
    if (way.started) {
        EXPECT_EQ(world.trace.back(), "release");              // nothing happens after the release
        EXPECT_EQ(Count("close"), world.socketFails ? 0 : 1);  // only an open socket is closed
    }
    // QUIT belongs to the rows that got as far as sending it. A session that ends earlier closes
    // the socket without saying QUIT, and this checks that for each such row.
    const bool quitSent = way.lastSend != nullptr && std::string(way.lastSend) == "QUIT\r\n";
    EXPECT_EQ(Count("send QUIT\r\n"), quitSent ? 1 : 0);
}

const CWayOut kWaysOut[] = {
    {"LibraryDoesNotStart", [](CFakeSmtpWorld& w) { w.startFails = true; }, -1, nullptr, false},
    {"NoSocket", [](CFakeSmtpWorld& w) { w.socketFails = true; }, -1, nullptr, true},
    {"HostUnresolved", [](CFakeSmtpWorld& w) { w.connectResult = Result::Unresolved; }, -1, nullptr,
     true},
    {"ConnectFails", [](CFakeSmtpWorld& w) { w.connectResult = Result::Failed; }, -1, nullptr,
     true},
    {"GreetingReadFails", [](CFakeSmtpWorld& w) { w.failingReceive = 1; }, -1, nullptr, true},
    {"NoLocalHostName", [](CFakeSmtpWorld& w) { w.hostNameFails = true; }, -1, nullptr, true},
    {"LocalHostNameTooLong", [](CFakeSmtpWorld& w) { w.hostName = std::string(1017, 'h'); }, -1,
     nullptr, true},
    {"LocalHostNameWithLineBreak",
     [](CFakeSmtpWorld& w) { w.hostName = "testhost\r\nMAIL FROM:<x@evil>"; }, -1, nullptr, true},
    {"EhloReadFails", [](CFakeSmtpWorld& w) { w.failingReceive = 2; }, -1, "EHLO testhost\r\n",
     true},
    // Before the server took AUTH LOGIN the login has not begun.
    {"AuthLoginReadFails", [](CFakeSmtpWorld& w) { w.failingReceive = 3; }, -1, "AUTH LOGIN\r\n",
     true},
    {"UserReadFails", [](CFakeSmtpWorld& w) { w.failingReceive = 4; }, 0, "dQ==\r\n", true},
    {"PasswordReadFails", [](CFakeSmtpWorld& w) { w.failingReceive = 5; }, 0, "cA==\r\n", true},
    {"MailFromReadFails", [](CFakeSmtpWorld& w) { w.failingReceive = 6; }, -1,
     "MAIL FROM:<a@x>\r\n", true},
    {"RcptToReadFails", [](CFakeSmtpWorld& w) { w.failingReceive = 7; }, -1, "RCPT TO:<b@y>\r\n",
     true},
    {"DataReadFails", [](CFakeSmtpWorld& w) { w.failingReceive = 8; }, -1, "DATA\r\n", true},
    {"EndOfDataReadFails", [](CFakeSmtpWorld& w) { w.failingReceive = 9; }, -1, ".\r\n", true},
    {"QuitReadFails", [](CFakeSmtpWorld& w) { w.failingReceive = 10; }, -1, "QUIT\r\n", true},
    {"Complete", [](CFakeSmtpWorld&) {}, 0, "QUIT\r\n", true},
};
// The row's name becomes part of the test's name, so names in the table must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(All, SendMailWayOut, ::testing::ValuesIn(kWaysOut),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendMailSession, EmptyUserNameEndsAfterAuthLoginWithoutQuit) {
    store.WriteProfileString("Info", "SmtpAcaunt1", "");
    EXPECT_EQ(Run(), 0);
    const std::vector<std::string> tail(world.trace.end() - 6, world.trace.end());
    EXPECT_THAT(tail, ElementsAreArray({"pause 300", "send AUTH LOGIN\r\n", "pause 300", "receive",
                                        "close", "release"}));
    EXPECT_EQ(world.sentLines.size(), 2u);
}

// Unlike the empty user name, this ends one step later: the server's reply to the user name is
// still read before the socket is closed. The result is 0 here too.
TEST_F(SendMailSession, EmptyPasswordEndsAfterTheUserNameWithoutQuit) {
    store.WriteProfileSecret("Info", "SmtpPassword1", "");
    EXPECT_EQ(Run(), 0);
    const std::vector<std::string> tail(world.trace.end() - 5, world.trace.end());
    EXPECT_THAT(tail,
                ElementsAreArray({"send dQ==\r\n", "pause 300", "receive", "close", "release"}));
}

// The sender appears twice, in the MAIL FROM command and in the From header. An empty one is
// accepted and leaves the brackets empty in both places.
TEST_F(SendMailSession, EmptySenderIsSentAsEmptyAngleBrackets) {
    store.WriteProfileString("Info", "FromMail1", "");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Count("send MAIL FROM:<>\r\n"), 1);
    EXPECT_EQ(Count("send From:<>\r\n"), 1);
}

// The sender goes as stored into MAIL FROM and From:, where a byte of code page 932 (a
// Japanese character, a full-width "＠", half-width katakana) would reach the server raw, and a
// control byte would be no address at all: such a sender refuses the session before it
// connects, and the account's entry says why.
TEST_F(SendMailSession, ASenderOutsidePrintableAsciiRefusesTheSessionBeforeItConnects) {
    const std::string senders[] = {
        "監視@example.jp",      "watch＠example.jp",    "ｱ@example.jp",
        "watch@example.jp\x80", "watch@ex\xFFmple.jp",  "wa\ttch@example.jp",
        "watch\x01@example.jp", "watch@example.jp\x7F", "watch\x1B@example.jp",
    };
    store.WriteProfileInt("Info", "MailCheck1", 1);
    for (const std::string& sender : senders) {
        SCOPED_TRACE(CSendMail::EncodeBase64(sender));
        store.WriteProfileString("Info", "FromMail1", sender);
        world = CFakeSmtpWorld();
        EXPECT_EQ(Run(), -1);
        EXPECT_EQ(world.connections, 0);
        EXPECT_TRUE(world.trace.empty());
        EXPECT_TRUE(world.output.empty());

        world = CFakeSmtpWorld();
        const std::vector<CAccountDelivery> entries =
            NotifyByMail(store, "host1", nullptr, world.Seams());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_FALSE(entries[0].delivered);
        EXPECT_EQ(entries[0].outcome, SmtpOutcome::BadSender);
        EXPECT_EQ(entries[0].reply, "");
        EXPECT_EQ(world.connections, 0);
    }
}

// Every printable ASCII byte, the blank included, goes as it always went.
TEST_F(SendMailSession, APrintableAsciiSenderGoesByteForByteInTheWholeDialogue) {
    std::string sender;
    for (char c = 0x20; c < 0x7F; ++c) sender += c;
    store.WriteProfileString("Info", "FromMail1", sender);
    EXPECT_EQ(Run(), 0);
    std::vector<std::string> expected = kCompleteSession;
    std::replace(expected.begin(), expected.end(), std::string("send MAIL FROM:<a@x>\r\n"),
                 "send MAIL FROM:<" + sender + ">\r\n");
    std::replace(expected.begin(), expected.end(), std::string("send From:<a@x>\r\n"),
                 "send From:<" + sender + ">\r\n");
    EXPECT_THAT(world.trace, ElementsAreArray(expected));
}

TEST_F(SendMailSession, MissingPortIs25AndPortTextIsReadAsALeadingNumber) {
    EXPECT_EQ(Run(), 0);
    // Index 2 is the connect event because "start" and "socket" come before it.
    EXPECT_EQ(world.trace[2], "connect 127.0.0.1:25");
    // Clears the trace so that index 2 belongs to the second session and not to the first.
    world = CFakeSmtpWorld();
    // Leading blanks and the plus sign are skipped, and reading stops at the blank after the
    // digits, which leaves 2525.
    store.WriteProfileString("Info", "SmtpPortNo1", "  +2525 (submission)");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(world.trace[2], "connect 127.0.0.1:2525");
}

// Values outside 16 bits wrap: 65561 - 65536 = 25, and -65511 + 65536 = 25. Text that doesn't
// begin with a number gives 0. The last case isn't a plain remainder, which would be 59391: 65535
// fits a number first held at 2147483647, whose low 16 bits are all ones.
TEST(SmtpPortFromText, TakesTheLeadingNumberModulo65536) {
    const struct {
        const char* text;
        uint16_t port;
    } cases[] = {
        {"25", 25},    {"587", 587},   {" \t+465", 465},      {"2525x", 2525}, {"", 0},
        {"abc", 0},    {"x25", 0},     {"65535", 65535},      {"65536", 0},    {"65561", 25},
        {"-1", 65535}, {"-65511", 25}, {"99999999999", 65535}};
    for (const auto& c : cases) EXPECT_EQ(SmtpPortFromText(c.text), c.port) << c.text;
}

TEST(MailAccountKey, AppendsTheAccountDigit) {
    EXPECT_EQ(MailAccountKey("StmpMail", 0), "StmpMail1");
    EXPECT_EQ(MailAccountKey("SmtpAcaunt", 1), "SmtpAcaunt2");
    EXPECT_EQ(MailAccountKey("MailCheck", 2), "MailCheck3");
}

// An account counts as off both when its MailCheck is 0 and when the key is missing. The empty
// trace shows that not even the library is started, although account 1 is filled in completely.
TEST(NotifyByMail, NoEnabledAccountOpensNoConnection) {
    CMemoryProfileStore store;
    SetAccount(store, 0, "127.0.0.1", "u", "p", "a@x", "b@y");
    store.WriteProfileInt("Info", "MailCheck1", 0);  // the others are missing
    CFakeSmtpWorld world;
    NotifyByMail(store, "host1", nullptr, world.Seams());
    EXPECT_EQ(world.connections, 0);
    EXPECT_TRUE(world.trace.empty());
}

TEST(NotifyByMail, OnlyAccountThreeUsesOnlyTheKeysOfAccountThree) {
    CMemoryProfileStore store;
    for (int index = 0; index < 3; ++index) {
        const std::string n = std::to_string(index + 1);
        // Gives every account its own values, so a key read from the wrong account shows up in the
        // connect event or in the sent lines.
        SetAccount(store, index, "server" + n, "user" + n, "pass" + n, "from" + n, "to" + n);
        // Makes the ports 101, 102 and 103; the connect event below therefore has to name server3
        // with 103.
        store.WriteProfileString("Info", MailAccountKey("SmtpPortNo", index).c_str(), "10" + n);
    }
    store.WriteProfileInt("Info", "MailCheck3", 1);
    CFakeSmtpWorld world;
    NotifyByMail(store, "host1", nullptr, world.Seams());
    EXPECT_EQ(world.connections, 1);
    EXPECT_EQ(world.trace[2], "connect server3:103");
    EXPECT_THAT(world.sentLines, ::testing::IsSupersetOf({CSendMail::EncodeBase64("user3") + "\r\n",
                                                          CSendMail::EncodeBase64("pass3") + "\r\n",
                                                          std::string("MAIL FROM:<from3>\r\n"),
                                                          std::string("RCPT TO:<to3>\r\n")}));
}

// All three connects fail as unresolved, and each failure must leave the next account its turn.
// The first account's empty server name is tried like any other and appears as "connect :25". Any
// MailCheck value but 0 enables an account, as the values 2 and 0xFFFFFFFF show.
TEST(NotifyByMail, EveryNonZeroAccountGetsASessionEvenAfterAFailedOne) {
    CMemoryProfileStore store;
    SetAccount(store, 0, "", "u1", "p1", "f1", "t1");
    SetAccount(store, 1, "127.0.0.1", "u2", "p2", "f2", "t2");
    SetAccount(store, 2, "localhost", "u3", "p3", "f3", "t3");
    store.WriteProfileInt("Info", "MailCheck1", 1);
    store.WriteProfileInt("Info", "MailCheck2", 2);  // not 1, still enabled
    store.WriteProfileInt("Info", "MailCheck3", 0xFFFFFFFFu);
    CFakeSmtpWorld world;
    world.connectResult = Result::Unresolved;
    NotifyByMail(store, "host1", nullptr, world.Seams());
    EXPECT_EQ(world.connections, 3);
    std::vector<std::string> connects;
    // rfind with position 0 can match at the start only, so it works as a test for a prefix. The
    // same form is used in the helpers below.
    for (const std::string& event : world.trace)
        if (event.rfind("connect ", 0) == 0) connects.push_back(event);
    EXPECT_THAT(connects,
                ElementsAreArray({"connect :25", "connect 127.0.0.1:25", "connect localhost:25"}));
}

// Valid indexes are 0 to 2. The values just outside on both sides return -1 without opening a
// connection.
TEST_F(SendMailSession, BadAccountIndexIsRefused) {
    CSendMail mail(store, world.Seams());
    EXPECT_EQ(mail.SendByAccount(-1, "x"), -1);
    EXPECT_EQ(mail.SendByAccount(3, "x"), -1);
    EXPECT_EQ(world.connections, 0);
}

// Longest values that fit run; one byte more refuses the session before anything starts.
TEST_F(SendMailSession, SettingsLongerThanALineRefuseTheSession) {
    // Bytes count, not characters: the values are double-byte filler, but for the sender,
    // which may hold printable ASCII only (IsSendableSender).
    const struct {
        const char* key;
        size_t longest;
        size_t lineLength;  // of the line that carries it, at the longest value
        char filler;
    } cases[] = {{"SmtpAcaunt1", kMaxSmtpCredential, 1020, '\x82'},
                 {"SmtpPassword1", kMaxSmtpCredential, 1020, '\x82'},
                 {"FromMail1", kMaxSmtpSender, 1021, '~'},
                 {"Mail1", kMaxSmtpRecipient, 1021, '\x82'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        SetAccount(store, 0, "127.0.0.1", "u", "p", "a@x", "b@y");
        store.WriteProfileString("Info", c.key, std::string(c.longest, c.filler));
        world = CFakeSmtpWorld();
        EXPECT_EQ(Run(), 0);
        size_t longestLine = 0;
        for (const std::string& line : world.sentLines) {
            ASSERT_GE(line.size(), 2u);
            longestLine = std::max(longestLine, line.size() - 2);
        }
        EXPECT_EQ(longestLine, c.lineLength);

        store.WriteProfileString("Info", c.key, std::string(c.longest + 1, 'a'));
        world = CFakeSmtpWorld();
        EXPECT_EQ(Run(), -1);
        EXPECT_EQ(world.connections, 0);
        EXPECT_TRUE(world.trace.empty());
    }
}

// Returns the first line that begins with "Server Stop(", without its CR LF, or an empty string if
// there is none. After a second Run on the same world it would still find the first run's line, so
// callers reset the world.
std::string BodyLine(const CFakeSmtpWorld& world) {
    for (const std::string& line : world.sentLines)
        if (line.rfind("Server Stop(", 0) == 0) return line.substr(0, line.size() - 2);
    return std::string();
}

TEST_F(SendMailSession, LongFailureTextIsCutToFillOneLineAtACharacterBoundary) {
    // ASCII goes byte for byte: the longest body line is the session's longest line.
    const std::string ascii1008(1008, 'a');
    // 1008 is what the frame leaves of a line: 1021 minus 12 for "Server Stop(" and 1 for the
    // closing bracket. A text of exactly this length isn't cut.
    EXPECT_EQ(Run(ascii1008), 0);
    EXPECT_EQ(BodyLine(world), "Server Stop(" + ascii1008 + ")");
    EXPECT_EQ(BodyLine(world).size(), kMaxSmtpLine);

    world = CFakeSmtpWorld();
    // The cut shortens the text and not the finished line, so the closing bracket is still there.
    EXPECT_EQ(Run(std::string(5000, 'a')), 0);
    EXPECT_EQ(BodyLine(world), "Server Stop(" + ascii1008 + ")");

    // Japanese text is cut the same way before it is encoded.
    // "ポ" (0x83 0x7C) across the limit goes whole; ASCII before it stays.
    EXPECT_EQ(FailureBodyLines(std::string(1007, 'a') + "\x83\x7C"
                                                        "b",
                               nullptr)[0],
              "Server Stop(" + std::string(1007, 'a') + ")");
    // Double-byte characters that end exactly at the limit are kept.
    std::string kana;
    while (kana.size() < 1008) kana += "\x83\x7C";
    // 504 characters of two bytes each fill the 1008 bytes exactly, and the 505th is dropped
    // whole.
    EXPECT_EQ(FailureBodyLines(kana + "\x83\x7C", nullptr)[0], "Server Stop(" + kana + ")");
}

// A line break in a stored value would let the rest of it through as commands of its own.
TEST_F(SendMailSession, StoredValuesWithALineBreakRefuseTheSessionBeforeItConnects) {
    // The password is not in this list: it is sent in Base64, where its line breaks can't end a
    // line, so it isn't refused. The server name is checked although it goes into no command.
    const char* const keys[] = {"StmpMail1", "SmtpAcaunt1", "FromMail1", "Mail1"};
    // A single CR or LF is enough for a refusal, whether it comes first, last or in the middle.
    const char* const values[] = {
        "a@x>\r\nRCPT TO:<c@evil>", "a@x\r", "\na@x", "a@x\rDATA", "a@x\nQUIT",
    };
    for (const char* key : keys) {
        for (const char* value : values) {
            // Shows the value in Base64 so that its line breaks don't tear the failure message
            // apart.
            SCOPED_TRACE(std::string(key) + " " + CSendMail::EncodeBase64(value));
            // Leaves one bad value at a time, so each key is shown to be checked on its own.
            SetAccount(store, 0, "127.0.0.1", "u", "p", "a@x", "b@y");
            store.WriteProfileString("Info", key, value);
            world = CFakeSmtpWorld();
            EXPECT_EQ(Run(), -1);
            EXPECT_EQ(world.connections, 0);
            EXPECT_TRUE(world.trace.empty());
        }
    }
}

TEST_F(SendMailSession, PasswordWithALineBreakGoesAsOneBase64Line) {
    store.WriteProfileSecret("Info", "SmtpPassword1", "p\r\nQUIT");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Count("send " + CSendMail::EncodeBase64("p\r\nQUIT") + "\r\n"), 1);
    // The QUIT counted here is the dialogue's own; the one inside the password stays within its
    // Base64 line.
    EXPECT_EQ(Count("send QUIT\r\n"), 1);
}

// The lines from DATA up to the final ".", without their CR LF.
std::vector<std::string> MessageLines(const CFakeSmtpWorld& world) {
    std::vector<std::string> lines;
    bool inMessage = false;
    for (const std::string& sent : world.sentLines) {
        const std::string line = sent.substr(0, sent.size() - 2);
        // The order of these three steps matters: the final "." ends the loop before it could be
        // stored, and the flag is set last so that the DATA line itself is left out. Without a
        // DATA line the result is empty.
        if (inMessage && line == ".") break;
        if (inMessage) lines.push_back(line);
        if (line == "DATA") inMessage = true;
    }
    return lines;
}

// CR and LF are replaced one by one, so a CR LF pair turns into two blanks and the text keeps its
// length. A dot in the text can't begin a line either, because "Server Stop(" stands in front of
// it.
TEST_F(SendMailSession, LineBreaksInTheFailureTextBecomeBlanksAndNoCommandIsAdded) {
    const struct {
        std::string text;
        std::string bodyLine;
    } cases[] = {
        {"x)\r\n.\r\nMAIL FROM:<a@x>\r\nRCPT TO:<c@evil>\r\nDATA\r\nSubject:x\r\n\r\nhi\r\n.",
         "Server Stop(x)  .  MAIL FROM:<a@x>  RCPT TO:<c@evil>  DATA  Subject:x    hi  .)"},
        {"\r", "Server Stop( )"},
        {"\n.\n", "Server Stop( . )"},
        {".", "Server Stop(.)"},
        {"host\rQUIT", "Server Stop(host QUIT)"},
        // "ポ" (0x83 0x7C, "%]" in ISO-2022-JP) next to the breaks stays whole.
        {"\x83\x7C\r\n\x83\x7C", "Server Stop(\x1B$B%]\x1B(B  \x1B$B%]\x1B(B)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bodyLine);
        world = CFakeSmtpWorld();
        EXPECT_EQ(Run(c.text), 0);
        EXPECT_EQ(BodyLine(world), c.bodyLine);
        // Every send is one line; the commands are the dialogue's own, once each.
        for (const std::string& sent : world.sentLines) {
            ASSERT_GE(sent.size(), 2u);
            // The first CR or LF of each send has to be the one that ends it, which rules out a
            // second line inside the same send.
            EXPECT_EQ(sent.find_first_of("\r\n"), sent.size() - 2) << sent;
        }
        EXPECT_EQ(Count("send MAIL FROM:<a@x>\r\n"), 1);
        EXPECT_EQ(Count("send RCPT TO:<b@y>\r\n"), 1);
        EXPECT_EQ(Count("send DATA\r\n"), 1);
        EXPECT_EQ(Count("send .\r\n"), 1);
        // The expected number comes from the complete dialogue, 19 sends, so a line added anywhere
        // would be noticed even if the commands counted above were right.
        EXPECT_EQ(world.sentLines.size(),
                  static_cast<size_t>(std::count_if(
                      kCompleteSession.begin(), kCompleteSession.end(),
                      [](const std::string& event) { return event.rfind("send ", 0) == 0; })));
        // No message line could end the message or lose a leading dot.
        for (const std::string& line : MessageLines(world)) EXPECT_NE(line.rfind('.', 0), 0u);
    }
}

TEST_F(SendMailSession, TextEndsAtAnEmbeddedNul) {
    // The length is given because the constructor without it would stop at the NUL: 5 characters,
    // the NUL and 6 more make 12.
    EXPECT_EQ(Run(std::string("host1\0hidden", 12)), 0);
    EXPECT_EQ(BodyLine(world), "Server Stop(host1)");
}

// The worker's, the manual check's and Kestping.exe's mails: the target line and the time
// of the failure after the body line, the charset chosen for all of it, and the pace as
// ever.
TEST_F(SendMailSession, AContextAddsTheTargetLineAndTheFailureTimeAfterTheBodyLine) {
    CFailureContext context;
    context.targetLine = "HTTP　|　80ポート　|　127.0.0.1";
    context.failedAt = world.stamp.date;
    context.failedAt.second = 2;
    CSendMail mail(store, world.Seams());
    EXPECT_EQ(mail.SendByAccount(0, "127.0.0.1", &context), 0);
    const std::vector<std::string> lines = MessageLines(world);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[6], "Content-Type: text/plain; charset=ISO-2022-JP");
    EXPECT_EQ(lines[7], "Content-Transfer-Encoding: 7bit");
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 8, lines.end()),
                ElementsAreArray({"", "Server Stop(127.0.0.1)",
                                  // "　|　80ポート　|　": "!!", "|", "!!", "80", "%]!<%H!!", ...
                                  "HTTP\x1B$B!!\x1B(B|\x1B$B!!\x1B(B80\x1B$B%]!<%H!!\x1B(B|"
                                  "\x1B$B!!\x1B(B127.0.0.1",
                                  "2026/12/24 20:31:02"}));
    EXPECT_EQ(world.pauses, 22);

    // An ASCII target line leaves the whole mail in ASCII, byte for byte.
    world = CFakeSmtpWorld();
    context.targetLine = "HTTPS | 443 | 127.0.0.1";
    EXPECT_EQ(CSendMail(store, world.Seams()).SendByAccount(0, "127.0.0.1", &context), 0);
    const std::vector<std::string> asciiLines = MessageLines(world);
    ASSERT_EQ(asciiLines.size(), 12u);
    EXPECT_THAT(std::vector<std::string>(asciiLines.begin() + 6, asciiLines.end()),
                ElementsAreArray({"Content-Type: text/plain; charset=us-ascii",
                                  "Content-Transfer-Encoding: 7bit", "", "Server Stop(127.0.0.1)",
                                  "HTTPS | 443 | 127.0.0.1", "2026/12/24 20:31:02"}));
}

// All three sessions write into one world, so the sent lines hold three mails in the order of the
// accounts. The context is shared, while the stamp is taken anew for each mail: the first part of
// the Message-ID goes from ...e5 to ...e7, which keeps the IDs different.
TEST(NotifyByMail, EveryAccountsMailIsStampedOnItsOwnWithOneContext) {
    CMemoryProfileStore store;
    for (int index = 0; index < 3; ++index) {
        SetAccount(store, index, "127.0.0.1", "u", "p", "a@x", "b@y");
        store.WriteProfileInt("Info", MailAccountKey("MailCheck", index).c_str(), 1);
    }
    CFailureContext context;
    context.targetLine = "PING | host1";
    CFakeSmtpWorld world;
    NotifyByMail(store, "host1", &context, world.Seams());
    EXPECT_EQ(world.stamps, 3);
    std::vector<std::string> ids;
    for (const std::string& sent : world.sentLines)
        if (sent.rfind("Message-ID: ", 0) == 0) ids.push_back(sent);
    EXPECT_THAT(ids,
                ElementsAreArray({"Message-ID: <1dd73a1b2c3d4e5.0123456789abcdef@testhost>\r\n",
                                  "Message-ID: <1dd73a1b2c3d4e6.0123456789abcdef@testhost>\r\n",
                                  "Message-ID: <1dd73a1b2c3d4e7.0123456789abcdef@testhost>\r\n"}));
    EXPECT_EQ(std::count(world.sentLines.begin(), world.sentLines.end(), "PING | host1\r\n"), 3);
}

// The inputs cover each possible remainder: one byte left over gives "==", two give "=", and three
// give no padding. Those above 0x7F catch sign extension where char is signed: 0xFF 0xFE must give
// the groups 63, 63 and 56, which is "//4=".
TEST(EncodeBase64, MatchesTheStandardVectors) {
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\x80", "gA=="},
        {"\xFF\xFE", "//4="},
        {"\xFF\xFF\xFF", "////"},
        {"\x83\x65\x83\x58\x83\x67", "g2WDWINn"},  // "テスト" in code page 932
    };
    for (const auto& c : cases) EXPECT_EQ(CSendMail::EncodeBase64(c.in), c.out) << c.out;
}

// 256 bytes are 85 groups of three and one byte over, so both results end in "==". Going down as
// well as up puts each byte whose value isn't a multiple of three at another place in its group,
// so it is split in a different way.
TEST(EncodeBase64, EncodesEveryByteValue) {
    std::string up, down;
    for (int b = 0; b < 256; ++b) {
        up += static_cast<char>(b);
        down += static_cast<char>(255 - b);
    }
    EXPECT_EQ(CSendMail::EncodeBase64(up),
              "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7"
              "PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3"
              "eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKz"
              "tLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v"
              "8PHy8/T19vf4+fr7/P3+/w==");
    EXPECT_EQ(CSendMail::EncodeBase64(down),
              "//79/Pv6+fj39vX08/Lx8O/u7ezr6uno5+bl5OPi4eDf3t3c29rZ2NfW1dTT0tHQz87NzMvKycjHxsXE"
              "w8LBwL++vby7urm4t7a1tLOysbCvrq2sq6qpqKempaSjoqGgn56dnJuamZiXlpWUk5KRkI+OjYyLiomI"
              "h4aFhIOCgYB/fn18e3p5eHd2dXRzcnFwb25tbGtqaWhnZmVkY2JhYF9eXVxbWllYV1ZVVFNSUVBPTk1M"
              "S0pJSEdGRURDQkFAPz49PDs6OTg3NjU0MzIxMC8uLSwrKikoJyYlJCMiISAfHh0cGxoZGBcWFRQTEhEQ"
              "Dw4NDAsKCQgHBgUEAwIBAA==");
}

// --- What each account's replies tell of its mail ---

// Replies as a server sends them, one list entry for each receive of the fake. The paced
// session reads each reply once, the one to AUTH LOGIN too, without waiting for it: a reply
// in parts makes the reads fall behind the replies, and a read may take two at once.
const char kGreeting[] = "220 mx.test ESMTP\r\n";
const char kEhloReply[] = "250-mx.test\r\n250 AUTH LOGIN\r\n";
const char kAuthReply[] = "334 VXNlcm5hbWU6\r\n";
const char kUserReply[] = "334 UGFzc3dvcmQ6\r\n";
const char kLoggedIn[] = "235 2.7.0 Authentication successful\r\n";
const char kSenderOk[] = "250 2.1.0 Ok\r\n";
const char kRecipientOk[] = "250 2.1.5 Ok\r\n";
const char kGoAhead[] = "354 End data with <CR><LF>.<CR><LF>\r\n";
const char kQueued[] = "250 2.0.0 Ok: queued as 4F2A1\r\n";
const char kBye[] = "221 2.0.0 Bye\r\n";

struct CDeliveryCase {
    const char* name;
    std::vector<std::string> replies;  // then the fake's "250 Ok" for every further receive
    void (*arrange)(CMemoryProfileStore&, CFakeSmtpWorld&);  // nullptr: nothing more
    bool delivered;
    SmtpOutcome outcome;
    const char* reply;
    bool wholeDialogue;  // the session ran the dialogue to its end
};

void PrintTo(const CDeliveryCase& c, std::ostream* out) { *out << c.name; }

const CDeliveryCase kDeliveryCases[] = {
    // Taken, however the reads fell.
    {"EveryReplyInStepWithTheLoginsTwoInOneRead",
     {kGreeting, kEhloReply, std::string(kAuthReply) + kUserReply, kLoggedIn, kSenderOk,
      kRecipientOk, kGoAhead, kQueued, kBye},
     nullptr,
     true,
     SmtpOutcome::Accepted,
     "",
     true},
    // A greeting in two parts: every later read is one behind, QUIT's sees the 250 to ".".
    {"RepliesOneBehindTheReads",
     {"220-mx.test ESMTP\r\n", "220 mx.test ready\r\n", kEhloReply, kAuthReply, kUserReply,
      kLoggedIn, kSenderOk, kRecipientOk, kGoAhead, kQueued},
     nullptr,
     true,
     SmtpOutcome::Accepted,
     "",
     true},
    {"AReplyInPartsAcrossReads",
     {kGreeting, kEhloReply, std::string(kAuthReply) + kUserReply, kLoggedIn, kSenderOk,
      kRecipientOk, "35", "4 go ahead\r\n250 2.0", ".0 Ok: queued\r\n221 Bye\r\n"},
     nullptr,
     true,
     SmtpOutcome::Accepted,
     "",
     true},
    // A slow greeting in three parts: the reads fall two behind and never see the 250 to ".",
    // which is no sign of a failure.
    {"RepliesTwoBehindNeverShowTheLast250",
     {"220-mx.test ESMTP\r\n", "220-mx.test\r\n", "220 mx.test ready\r\n", kEhloReply, kAuthReply,
      kUserReply, kLoggedIn, kSenderOk, kRecipientOk, kGoAhead},
     nullptr,
     true,
     SmtpOutcome::Accepted,
     "",
     true},
    {"TheFakesPlain250sEverywhere", {}, nullptr, true, SmtpOutcome::Accepted, "", true},
    {"ARefusalOnlyAfterThe250ToTheDot",
     {kGreeting, kEhloReply, std::string(kAuthReply) + kUserReply, kLoggedIn, kSenderOk,
      kRecipientOk, kGoAhead, kQueued, "421 4.4.2 mx.test Error: timeout exceeded\r\n"},
     nullptr,
     true,
     SmtpOutcome::Accepted,
     "",
     true},
    {"TheServerClosesAfterTheMailWasTaken",
     {kGreeting, kEhloReply, std::string(kAuthReply) + kUserReply, kLoggedIn, kSenderOk,
      kRecipientOk, kGoAhead, kQueued, ""},
     nullptr,
     true,
     SmtpOutcome::Accepted,
     "",
     true},
    // A server that refused the login but took the mail all the same (a local recipient).
    {"ARefusedLoginYetTheMailTaken",
     {kGreeting, kEhloReply, kAuthReply, kUserReply, "535 5.7.8 Error: authentication failed\r\n",
      kSenderOk, kRecipientOk, kGoAhead, kQueued},
     nullptr,
     true,
     SmtpOutcome::Accepted,
     "",
     true},

    // Refused: the dialogue goes on as ever, but the mail did not go.
    {"ThePasswordRefused",
     {kGreeting, kEhloReply, kAuthReply, kUserReply, "535 5.7.3 Authentication unsuccessful\r\n",
      "530 5.7.0 Authentication required\r\n", "530 5.7.0 Authentication required\r\n",
      "503 5.5.1 Error: need RCPT command\r\n", "502 5.5.2 Error: command not recognized\r\n"},
     nullptr,
     false,
     SmtpOutcome::Refused,
     "535 5.7.3 Authentication unsuccessful",
     true},
    // Later reads that say 250 are no 354 and 250 of a message.
    {"ThePasswordRefusedAndPlain250sAfter",
     {kGreeting, kEhloReply, std::string(kAuthReply) + kUserReply,
      "535 5.7.3 Authentication unsuccessful\r\n"},
     nullptr,
     false,
     SmtpOutcome::Refused,
     "535 5.7.3 Authentication unsuccessful",
     true},
    {"TheSenderRefused",
     {kGreeting, kEhloReply, std::string(kAuthReply) + kUserReply, kLoggedIn,
      "550 5.7.1 <a@x>: Sender address rejected: not owned by user u\r\n",
      "503 5.5.1 Error: need MAIL command\r\n", "503 5.5.1 Error: need RCPT command\r\n",
      "502 5.5.2 Error: command not recognized\r\n", kBye},
     nullptr,
     false,
     SmtpOutcome::Refused,
     "550 5.7.1 <a@x>: Sender address rejected: not owned by user u",
     true},
    {"TheRefusalCameWithTheLoginsReplyInOneRead",
     {kGreeting, kEhloReply, kAuthReply,
      std::string(kUserReply) + "535 5.7.3 Authentication unsuccessful\r\n"},
     nullptr,
     false,
     SmtpOutcome::Refused,
     "535 5.7.3 Authentication unsuccessful",
     true},
    // A greeting that refuses, and the server closes: every later read finds it closed.
    {"AGreetingThatRefuses",
     {"554 5.7.1 mx.test: no SMTP service here\r\n", "", "", "", "", "", "", "", ""},
     nullptr,
     false,
     SmtpOutcome::Refused,
     "554 5.7.1 mx.test: no SMTP service here",
     true},
    {"TheMessageRefusedAtItsDot",
     {kGreeting, kEhloReply, std::string(kAuthReply) + kUserReply, kLoggedIn, kSenderOk,
      kRecipientOk, kGoAhead, "554 5.7.1 Message rejected as spam\r\n", kBye},
     nullptr,
     false,
     SmtpOutcome::Refused,
     "554 5.7.1 Message rejected as spam",
     true},

    // Ended before the message, or nobody there to take it.
    {"TheServerClosesAfterItsGreeting",
     {kGreeting, "", "", "", "", "", "", "", ""},
     nullptr,
     false,
     SmtpOutcome::NoAnswer,
     "",
     true},
    {"NoConnection",
     {},
     [](CMemoryProfileStore&, CFakeSmtpWorld& w) { w.connectResult = Result::Unresolved; },
     false,
     SmtpOutcome::NoConnection,
     "",
     false},
    {"NoReplyToTheSender",
     {kGreeting, kEhloReply, kAuthReply, kUserReply, kLoggedIn},
     [](CMemoryProfileStore&, CFakeSmtpWorld& w) { w.failingReceive = 6; },
     false,
     SmtpOutcome::NoAnswer,
     "",
     false},
    {"TlsFailed",
     {},
     [](CMemoryProfileStore& s, CFakeSmtpWorld& w) {
         s.WriteProfileString("Info", "SmtpPortNo1", "465");
         w.tlsResult = ISmtpConnection::TlsResult::Failed;
     },
     false,
     SmtpOutcome::TlsFailed,
     "",
     false},
    {"SignInNeeded",
     {},
     [](CMemoryProfileStore& s, CFakeSmtpWorld&) {
         s.WriteProfileInt("Info", "AuthMethod1", CMailAccount::kAuthMicrosoft);
         s.WriteProfileString("Info", "SmtpPortNo1", "587");
     },
     false,
     SmtpOutcome::SignInNeeded,
     "",
     false},
    {"NoPassword",
     {},
     [](CMemoryProfileStore& s, CFakeSmtpWorld&) {
         s.WriteProfileSecret("Info", "SmtpPassword1", "");
     },
     false,
     SmtpOutcome::NoLogin,
     "",
     false},
    {"ASenderWithALineBreak",
     {},
     [](CMemoryProfileStore& s, CFakeSmtpWorld&) {
         s.WriteProfileString("Info", "FromMail1", "a@x\r\nRCPT TO:<c@evil>");
     },
     false,
     SmtpOutcome::NotSent,
     "",
     false},
};

class MailDeliveryCase : public ::testing::TestWithParam<CDeliveryCase> {};

// On a plain port where every read is one receive, so that the reads may fall behind the
// replies (on 25 the greeting and EHLO reply are read whole, to look for STARTTLS).
TEST_P(MailDeliveryCase, TheEntryTellsWhatTheRepliesSaidAndTheDialogueIsAsEver) {
    const CDeliveryCase& c = GetParam();
    CMemoryProfileStore store;
    SetAccount(store, 0, "127.0.0.1", "u", "p", "a@x", "b@y");
    store.WriteProfileString("Info", "SmtpPortNo1", "2525");
    store.WriteProfileInt("Info", "MailCheck1", 1);
    CFakeSmtpWorld world;
    for (const std::string& reply : c.replies) world.replies.push_back(reply);
    if (c.arrange != nullptr) c.arrange(store, world);

    const std::vector<CAccountDelivery> entries =
        NotifyByMail(store, "host1", nullptr, world.Seams());

    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].index, 0);
    EXPECT_EQ(entries[0].delivered, c.delivered);
    EXPECT_EQ(entries[0].outcome, c.outcome);
    EXPECT_EQ(entries[0].reply, c.reply);
    // Whatever the replies said, the session sent, read and paused as it always has.
    if (c.wholeDialogue) {
        std::vector<std::string> expected = kCompleteSession;
        std::replace(expected.begin(), expected.end(), std::string("connect 127.0.0.1:25"),
                     std::string("connect 127.0.0.1:2525"));
        EXPECT_THAT(world.trace, ElementsAreArray(expected));
    }
}

INSTANTIATE_TEST_SUITE_P(All, MailDeliveryCase, ::testing::ValuesIn(kDeliveryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reply kept is the first refusing line, cleaned and bounded: a long line of UTF-8 text
// is cut before a character it cannot hold whole.
TEST(MailDelivery, TheRefusingLineKeptIsItsFirstLineWithoutControlBytesAndAtMost200Bytes) {
    CMemoryProfileStore store;
    SetAccount(store, 0, "127.0.0.1", "u", "p", "a@x", "b@y");
    store.WriteProfileInt("Info", "MailCheck1", 1);
    std::string accents;
    for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";  // "é" in UTF-8
    const std::string head = "535-5.7.8 Username\tand\x01 Password\x7F not accepted ";
    const std::string kept = "535-5.7.8 Usernameand Password not accepted ";
    CFakeSmtpWorld world;
    for (const char* reply : {kGreeting, kEhloReply, kAuthReply, kUserReply})
        world.replies.push_back(reply);
    world.replies.push_back(head + accents + "\r\n535 5.7.8 https://help.test/BadCredentials\r\n");

    const std::vector<CAccountDelivery> entries =
        NotifyByMail(store, "host1", nullptr, world.Seams());

    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].delivered);
    EXPECT_EQ(entries[0].outcome, SmtpOutcome::Refused);
    const std::string& reply = entries[0].reply;
    EXPECT_LE(reply.size(), kMaxKeptReplyLine);
    EXPECT_EQ(kMaxKeptReplyLine, 200u);
    const size_t whole = (kMaxKeptReplyLine - kept.size()) / 2;
    EXPECT_EQ(reply, kept + accents.substr(0, 2 * whole));
    EXPECT_EQ(reply.find_first_of("\r\n\t\x01\x7F"), std::string::npos);
    // Of bytes that are no UTF-8, the first 200 as they came.
    world = CFakeSmtpWorld();
    for (const char* reply : {kGreeting, kEhloReply, kAuthReply, kUserReply})
        world.replies.push_back(reply);
    world.replies.push_back("550 " + std::string(300, '\x81') + "\r\n");
    const std::vector<CAccountDelivery> raw = NotifyByMail(store, "host1", nullptr, world.Seams());
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].reply, "550 " + std::string(196, '\x81'));
}

// One entry for each enabled account, in account order, each judged on its own session's
// replies; the other mails (a server back up) say the same.
TEST(MailDelivery, EveryEnabledAccountHasItsEntryInAccountOrder) {
    CMemoryProfileStore store;
    for (int index = 0; index < 3; ++index)
        SetAccount(store, index, "127.0.0.1", "u", "p", "a@x", "b@y");
    store.WriteProfileInt("Info", "MailCheck1", 1);
    store.WriteProfileInt("Info", "MailCheck2", 0);
    store.WriteProfileInt("Info", "MailCheck3", 7);
    for (bool failureMail : {true, false}) {
        SCOPED_TRACE(failureMail ? "failure mail" : "back up");
        CFakeSmtpWorld world;
        // The first session's nine reads, the password refused; the second's all "250 Ok".
        for (const char* reply :
             {kGreeting, kEhloReply, kAuthReply, kUserReply,
              "535 5.7.3 Authentication unsuccessful\r\n", "530 5.7.0 Authentication required\r\n",
              "530 5.7.0 Authentication required\r\n", "503 5.5.1 Error: need RCPT command\r\n",
              kBye})
            world.replies.push_back(reply);
        const std::vector<CAccountDelivery> entries =
            failureMail
                ? NotifyByMail(store, "host1", nullptr, world.Seams())
                : NotifyByMailAs(store, kRecoveryBodyPrefix, "host1", nullptr, world.Seams());
        EXPECT_EQ(world.connections, 2);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].index, 0);
        EXPECT_FALSE(entries[0].delivered);
        EXPECT_EQ(entries[0].outcome, SmtpOutcome::Refused);
        EXPECT_EQ(entries[0].reply, "535 5.7.3 Authentication unsuccessful");
        EXPECT_EQ(entries[1].index, 2);
        EXPECT_TRUE(entries[1].delivered);
        EXPECT_EQ(entries[1].outcome, SmtpOutcome::Accepted);
        EXPECT_EQ(entries[1].reply, "");
    }

    store.WriteProfileInt("Info", "MailCheck1", 0);
    store.WriteProfileInt("Info", "MailCheck3", 0);
    CFakeSmtpWorld world;
    EXPECT_TRUE(NotifyByMail(store, "host1", nullptr, world.Seams()).empty());
    EXPECT_EQ(world.connections, 0);
}

// --- The login goes on only after the server's 334 ---

// The sent lines and the entry of account 1's failure mail with `replies`, then the fake's.
struct CLoginRun {
    std::vector<std::string> sent;
    CAccountDelivery entry;
    int result = 0;
};
// On a plain port, where each read is one receive (on 25 the first two are read whole).
CLoginRun RunLogin(const std::vector<std::string>& replies, const std::string& port = "2525") {
    CMemoryProfileStore store;
    SetAccount(store, 0, "127.0.0.1", "u", "p", "a@x", "b@y");
    store.WriteProfileString("Info", "SmtpPortNo1", port);
    store.WriteProfileInt("Info", "MailCheck1", 1);
    CLoginRun run;
    for (bool entry : {false, true}) {
        CFakeSmtpWorld world;
        for (const std::string& reply : replies) world.replies.push_back(reply);
        if (entry) {
            const std::vector<CAccountDelivery> entries =
                NotifyByMail(store, "host1", nullptr, world.Seams());
            EXPECT_EQ(entries.size(), 1u);
            if (!entries.empty()) run.entry = entries[0];
        } else {
            run.result = CSendMail(store, world.Seams()).SendByAccount(0, "host1");
        }
        EXPECT_EQ(world.connections, 1);
        run.sent = world.sentLines;
    }
    return run;
}

// An EHLO reply that offers no AUTH (and no STARTTLS, so that every port is plain).
const char kEhloWithoutAuth[] = "250-mx.test\r\n250-PIPELINING\r\n250 8BITMIME\r\n";

// As a relay that takes no login in clear answers (Postfix: "503 5.5.1 Error: authentication
// not enabled"): the user name and password must not follow as lines of their own. The session
// ends with QUIT, and the account did not deliver, with the server's line to say why.
TEST(PacedLogin, AnAuthLoginAnsweredWithoutA334SendsNoCredentialAndEndsWithQuit) {
    const char* const answers[] = {
        "503 5.5.1 Error: authentication not enabled",
        "504 5.5.4 Unrecognized authentication type",
        "502 5.5.2 Error: command not recognized",
        "530 5.7.0 Must issue a STARTTLS command first",
        "454 4.7.0 Temporary authentication failure",
        "250 2.0.0 Ok",
        "235 2.7.0 Authentication successful",
        "3340 not the code",
        "354 not the code either",
    };
    for (const char* port : {"25", "2525"}) {
        for (const char* answer : answers) {
            SCOPED_TRACE(std::string(port) + " " + answer);
            const CLoginRun run =
                RunLogin({kGreeting, kEhloWithoutAuth, std::string(answer) + "\r\n"}, port);
            EXPECT_THAT(run.sent,
                        ElementsAreArray({"EHLO testhost\r\n", "AUTH LOGIN\r\n", "QUIT\r\n"}));
            EXPECT_EQ(run.result, -1);
            EXPECT_FALSE(run.entry.delivered);
            EXPECT_EQ(run.entry.outcome, SmtpOutcome::Refused);
            EXPECT_EQ(run.entry.reply, answer);
        }
    }
}

// The user name refused (a 535, or any reply but the 334 that asks for the password): the
// password never follows.
TEST(PacedLogin, AUserNameAnsweredWithoutA334SendsNoPassword) {
    for (const char* answer : {"535 5.7.8 Error: authentication failed: bad user",
                               "501 5.5.2 Syntax error", "235 2.7.0 Ok, as it were"}) {
        SCOPED_TRACE(answer);
        const CLoginRun run =
            RunLogin({kGreeting, kEhloReply, kAuthReply, std::string(answer) + "\r\n"});
        EXPECT_THAT(run.sent, ElementsAreArray(
                                  {"EHLO testhost\r\n", "AUTH LOGIN\r\n", "dQ==\r\n", "QUIT\r\n"}));
        EXPECT_EQ(run.result, 0);  // it ended while logging in
        EXPECT_FALSE(run.entry.delivered);
        EXPECT_EQ(run.entry.outcome, SmtpOutcome::Refused);
        EXPECT_EQ(run.entry.reply, answer);
    }
}

// The paced reads still never wait for a reply: a read that falls behind the replies (a
// greeting in two parts) may see the refusal of AUTH LOGIN only with the next read, after the
// user name went; the password then stays back.
TEST(PacedLogin, ARefusalThatComesAReadLateStillKeepsThePasswordBack) {
    const CLoginRun run =
        RunLogin({"220-mx.test ESMTP\r\n", "220 mx.test ready\r\n", kEhloWithoutAuth,
                  "503 5.5.1 Error: authentication not enabled\r\n"});
    EXPECT_THAT(run.sent,
                ElementsAreArray({"EHLO testhost\r\n", "AUTH LOGIN\r\n", "dQ==\r\n", "QUIT\r\n"}));
    EXPECT_EQ(run.entry.outcome, SmtpOutcome::Refused);
    EXPECT_EQ(run.entry.reply, "503 5.5.1 Error: authentication not enabled");
}

// Whatever else a read finds there (the 334 in parts, nothing yet, a closed connection, bytes
// that are no reply), the login goes on as it always has: only a reply says no.
TEST(PacedLogin, WithoutARefusingReplyTheLinesAreTodays) {
    const std::vector<std::string> today = RunLogin({}).sent;
    ASSERT_EQ(today.size(), 19u);
    EXPECT_EQ(today[1], "AUTH LOGIN\r\n");
    EXPECT_EQ(today[2], "dQ==\r\n");
    EXPECT_EQ(today[3], "cA==\r\n");
    const std::vector<std::vector<std::string>> replies = {
        {kGreeting, kEhloReply, "33", "4 VXNlcm5hbWU6\r\n", kUserReply, kLoggedIn},
        {kGreeting, kEhloReply, kAuthReply, "334 UGFzc3dv", "cmQ6\r\n", kLoggedIn},
        {kGreeting, "", "", "", "", "", "", "", "", ""},
        {kGreeting, kEhloReply, std::string(1024, 'x'), std::string(1024, 'y')},
        {kGreeting, kEhloReply, std::string(kAuthReply) + kUserReply, kLoggedIn},
    };
    for (const auto& list : replies) {
        SCOPED_TRACE(list.size() > 2 ? list[2] : list.back());
        EXPECT_EQ(RunLogin(list).sent, today);
    }
}

}  // namespace
