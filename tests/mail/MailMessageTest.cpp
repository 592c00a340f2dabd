// The failure mail's lines: the Date and Message-ID headers, the body lines, the charset
// decision with its encodings, the rule of a line that fits, and the whole message with its
// pauses. Python's email package reads the same messages in mail_message_parse_test.
#include "mail/SmtpMessage.h"
#include "mail/SmtpSession.h"
#include "tests/mail/TinyCp932Table.h"
#include "text/Iso2022Jp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The escape ESC $ B switches a line to two-byte JIS X 0208 codes and ESC ( B switches it back to
// ASCII. Each costs three bytes, which is what the line length sums below count on.
const std::string kJis = "\x1B$B";
const std::string kAscii = "\x1B(B";

// The last argument is the offset from UTC in minutes, so 540 stands for +0900. Nothing is checked
// here, so a test can pass values out of range and see what the code under test makes of them.
CMailTime Time(int year, int month, int day, int hour, int minute, int second, int offset) {
    return {year, month, day, hour, minute, second, offset};
}

// The lines of `text` (CR LF ended) as Base64 in lines of 76: what a base64 body must be.
std::vector<std::string> Base64Of(const std::string& text) {
    const std::string encoded = EncodeBase64(text);
    std::vector<std::string> lines;
    // The last piece may be shorter than 76, as substr stops at the end. An empty text gives no
    // lines at all.
    for (size_t pos = 0; pos < encoded.size(); pos += 76) lines.push_back(encoded.substr(pos, 76));
    return lines;
}

// Refuses whatever it is given and leaves the output alone. This differs from an empty
// Cp932ToUtf8(), where there is no function to call; the body must come out readable in both
// cases.
bool FailingConversion(const std::string&, std::string&) { return false; }

}  // namespace

// The offset is split into hours and minutes under one sign: 345 is 5 * 60 + 45, so +0545, and
// -210 gives -0330. At -30 the hours are zero and the minus must still be written, as -0030.
// Second 60 is kept as a leap second. In the out of range rows the day is limited by the month it
// lands in, so 29 February 2023 becomes the 28th, and 6000 minutes, 100 hours, stops at +9959.
TEST(MailDateHeader, Rfc5322WithTheDayOfTheWeekAndTheOffset) {
    struct Case {
        CMailTime time;
        const char* header;
    } cases[] = {
        {Time(2026, 12, 24, 20, 31, 5, 540), "Date: Thu, 24 Dec 2026 20:31:05 +0900"},
        {Time(1970, 1, 1, 0, 0, 0, 0), "Date: Thu, 01 Jan 1970 00:00:00 +0000"},
        {Time(2000, 2, 29, 23, 59, 59, 345), "Date: Tue, 29 Feb 2000 23:59:59 +0545"},
        {Time(2100, 3, 1, 7, 8, 9, -210), "Date: Mon, 01 Mar 2100 07:08:09 -0330"},
        {Time(2024, 6, 30, 12, 0, 0, -570), "Date: Sun, 30 Jun 2024 12:00:00 -0930"},
        {Time(1601, 1, 1, 0, 0, 0, 840), "Date: Mon, 01 Jan 1601 00:00:00 +1400"},
        {Time(9999, 12, 31, 23, 59, 60, -720), "Date: Fri, 31 Dec 9999 23:59:60 -1200"},
        {Time(2026, 5, 2, 1, 2, 3, -30), "Date: Sat, 02 May 2026 01:02:03 -0030"},
        {Time(2026, 8, 5, 1, 2, 3, 60), "Date: Wed, 05 Aug 2026 01:02:03 +0100"},
        {Time(2026, 11, 9, 1, 2, 3, 0), "Date: Mon, 09 Nov 2026 01:02:03 +0000"},
        // Out of range: brought to the nearest value that is in range.
        {Time(2026, 13, 40, 25, 61, 99, 6000), "Date: Thu, 31 Dec 2026 23:59:60 +9959"},
        {Time(2023, 2, 29, -1, -1, -1, -6000), "Date: Tue, 28 Feb 2023 00:00:00 -9959"},
        {Time(0, 0, 0, 0, 0, 0, 0), "Date: Mon, 01 Jan 0001 00:00:00 +0000"},
    };
    for (const Case& c : cases) EXPECT_EQ(MailDateHeader(c.time), c.header);
}

TEST(MailDateHeader, EveryDayOfAYearFollowsTheOneBefore) {
    // 1 January 2024 was a Monday; the names go round the week and through every month.
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // February has 29 days because 2024 is a leap year.
    static const int kLengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Counts from 0 and runs on across the months without a reset, so that the remainder by 7
    // names the weekday. 1 March is day 60, and 60 % 7 is 4: "Fri".
    int dayOfYear = 0;
    for (int month = 1; month <= 12; ++month) {
        for (int day = 1; day <= kLengths[month - 1]; ++day, ++dayOfYear) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "Date: %s, %02d %s 2024 10:00:00 +0900",
                          kDays[dayOfYear % 7], day, kMonths[month - 1]);
            EXPECT_EQ(MailDateHeader(Time(2024, month, day, 10, 0, 0, 540)), expected);
        }
    }
    // Shows that the loop went through the whole leap year, so a slip in the table of lengths
    // can't quietly leave days out.
    EXPECT_EQ(dayOfYear, 366);
}

// The offset neither shows nor shifts the time. Each field out of range is limited by itself with
// no carry: 31 February at 24:00:00 becomes the 28th at 23:00:00, not midnight of the next day.
TEST(FailureTimeText, LocalTimeWithoutAnOffset) {
    EXPECT_EQ(FailureTimeText(Time(2026, 12, 24, 20, 31, 5, 540)), "2026/12/24 20:31:05");
    EXPECT_EQ(FailureTimeText(Time(2027, 1, 2, 3, 4, 5, -300)), "2027/01/02 03:04:05");
    EXPECT_EQ(FailureTimeText(Time(2027, 2, 31, 24, 0, 0, 0)), "2027/02/28 23:00:00");
}

TEST(MessageIdHost, TheHostNameAsADotAtomOrAFallback) {
    struct Case {
        std::string host;
        std::string sender;
        std::string expected;
    } cases[] = {
        {"testhost", "a@x.example", "testhost"},
        {"PC-01.corp.example", "", "PC-01.corp.example"},
        {"my host", "", "myhost"},
        {"..a..b..", "", "a.b"},
        {"PC_01!{x}~", "", "PC_01!{x}~"},
        {"a@b[c]<d>(e),f;g:h\\i\"j", "", "abcdefghij"},
        {std::string("a\x01"
                     "b\x7F"
                     "c\xA1",
                     6),
         "", "abc"},
        // Double-byte characters go whole: "ポ" ends in "|", "ー" in "[".
        {"ポ1", "", "1"},
        {"サーバー01", "", "01"},
        // Nothing left: the domain of the sender address, then "localhost".
        {"サーバー", "alert@mail.example.jp", "mail.example.jp"},
        {"", "alert@mail.example.jp", "mail.example.jp"},
        {"...", "a@b@[127.0.0.1]", "127.0.0.1"},
        {"", "no-domain", "localhost"},
        {"サーバー", "a@例え.jp", "jp"},
        {"", "a@例え", "localhost"},
        {"", "", "localhost"},
        // Longer than a DNS name: the next choice.
        {std::string(253, 'h'), "a@x.example", std::string(253, 'h')},
        {std::string(254, 'h'), "a@x.example", "x.example"},
        {std::string(254, 'h'), "a@" + std::string(254, 'd'), "localhost"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageIdHost(c.host, c.sender), c.expected) << c.host << " / " << c.sender;
}

// The time part is lower-case hexadecimal without leading zeros, so 0x01DD... begins with "1dd".
// The random part is always filled up to 16 digits, so 0xABC gets thirteen zeros in front.
TEST(MessageIdHeader, TimeAndRandomInHexadecimal) {
    CMailStamp stamp;
    stamp.idTime = 0x01DD73A1B2C3D4E5ULL;
    stamp.idRandom = 0xABCULL;
    EXPECT_EQ(MessageIdHeader(stamp, "testhost"),
              "Message-ID: <1dd73a1b2c3d4e5.0000000000000abc@testhost>");
    // A fresh stamp holds zero in both numbers; the time part must still show one digit, not an
    // empty string before the dot.
    stamp = CMailStamp();
    EXPECT_EQ(MessageIdHeader(stamp, "h"), "Message-ID: <0.0000000000000000@h>");
    // All bits set gives the widest identifier, 16 digits on each side of the dot, and would show
    // a conversion that is signed or cut to 32 bits.
    stamp.idTime = ~0ULL;
    stamp.idRandom = ~0ULL;
    EXPECT_EQ(MessageIdHeader(stamp, "h"), "Message-ID: <ffffffffffffffff.ffffffffffffffff@h>");
}

TEST(MessageIdHeader, StampsThatDifferInAnyPartGiveDifferentIdentifiers) {
    // Parts whose digits could run together if the dot were not there, or if the random part
    // had no fixed width.
    const uint64_t times[] = {0, 1, 0x10, 0x101, 0x1000, ~0ULL};
    const uint64_t randoms[] = {0, 1, 0x10, 0x1000000000000000ULL, ~0ULL};
    std::set<std::string> ids;
    size_t stamps = 0;
    for (uint64_t time : times) {
        for (uint64_t random : randoms) {
            CMailStamp stamp;
            stamp.idTime = time;
            stamp.idRandom = random;
            ids.insert(MessageIdHeader(stamp, "h"));
            ++stamps;
        }
    }
    // A set drops duplicates, so equal sizes mean that no two of the 30 stamps gave the same
    // identifier.
    EXPECT_EQ(ids.size(), stamps);
}

TEST(FailureBodyLines, TheBodyLineThenTheTargetLineAndTheTime) {
    // Without a context there is only the failure line: no target line and no time.
    EXPECT_THAT(FailureBodyLines("127.0.0.1", nullptr), ElementsAre("Server Stop(127.0.0.1)"));
    // The plain literals with Japanese text must be compiled to code page 932, as the functions
    // under test take their input in it. In another execution character set the bytes, and the
    // lengths counted further down, would differ.
    CFailureContext context{"HTTP　|　80ポート　|　127.0.0.1", Time(2026, 12, 24, 20, 31, 5, 540)};
    EXPECT_THAT(FailureBodyLines("127.0.0.1", &context),
                ElementsAre("Server Stop(127.0.0.1)", "HTTP　|　80ポート　|　127.0.0.1",
                            "2026/12/24 20:31:05"));
    context = {"PING　|　x", Time(2026, 1, 2, 3, 4, 5, 0)};
    EXPECT_THAT(FailureBodyLines("x", &context),
                ElementsAre("Server Stop(x)", "PING　|　x", "2026/01/02 03:04:05"));
    // Line breaks would end the line early; they become blanks. A NUL ends a text.
    context.targetLine = std::string("c\nd\re\0f", 7);
    // The explicit lengths, 7 above and 6 here, carry the NUL and the letter after it into the
    // strings; a bare literal would end at the NUL and test nothing. CR and LF are replaced one
    // for one, so CR LF leaves two blanks. The closing bracket still follows the text that was cut
    // at the NUL.
    EXPECT_THAT(FailureBodyLines(std::string("a\r\nb\0c", 6), &context),
                ElementsAre("Server Stop(a  b)", "c d e", "2026/01/02 03:04:05"));
}

// A notice of many targets: no target line of its own, and lines after the time, each one
// line and within a line's length.
TEST(FailureBodyLines, MoreLinesFollowTheTimeAndATargetLineMayBeLeftOut) {
    CFailureContext context{"HTTP　|　80ポート　|　a", Time(2026, 1, 2, 3, 4, 5, 0)};
    // The extra lines go through the same rules as the others: breaks become blanks, and the last
    // one, five bytes too long, is cut to kMaxSmtpLine.
    context.moreLines = {"ほか 2 件も応答しません：", "b\r\nc", std::string(kMaxSmtpLine + 5, 'x')};
    EXPECT_THAT(FailureBodyLines("a", &context),
                ElementsAre("Server Stop(a)", "HTTP　|　80ポート　|　a", "2026/01/02 03:04:05",
                            "ほか 2 件も応答しません：", "b  c", std::string(kMaxSmtpLine, 'x')));
    // The target line stays set in the context, so its absence from the result is due to this flag
    // alone. The time is still written.
    context.withTargetLine = false;
    context.moreLines = {"one"};
    // This overload takes the opening words as an argument, bracket included, and adds only the
    // closing bracket itself.
    EXPECT_THAT(FailureBodyLines("Servers Stop(", "6件", &context),
                ElementsAre("Servers Stop(6件)", "2026/01/02 03:04:05", "one"));
}

// The second target is one byte over the limit, with the lead byte 0x83 as the last byte that
// fits. A plain cut there would leave half a character, so the line ends one byte short of the
// limit instead.
TEST(FailureBodyLines, ATargetLongerThanALineIsCutAtACharacterBoundary) {
    CFailureContext context{std::string(kMaxSmtpLine + 10, 't'), CMailTime()};
    EXPECT_EQ(FailureBodyLines("x", &context)[1], std::string(kMaxSmtpLine, 't'));
    // "ポ" (0x83 0x7C) across the limit goes whole.
    context.targetLine = std::string(kMaxSmtpLine - 1, 't') + "\x83\x7C";
    EXPECT_EQ(FailureBodyLines("x", &context)[1], std::string(kMaxSmtpLine - 1, 't'));
}

// Only a dot in first place is doubled, and just once: ".." becomes "...", while "x." stays as it
// is.
TEST(SmtpLine, ALeadingDotIsDoubledAndCountsTowardsTheLine) {
    const struct {
        std::string line;
        std::string sent;
    } cases[] = {{"", ""}, {".", ".."}, {".x", "..x"}, {"..", "..."}, {"x.", "x."}, {"x", "x"}};
    for (const auto& c : cases) EXPECT_EQ(DotStuffed(c.line), c.sent) << c.line;

    EXPECT_TRUE(FitsOneSmtpLine(std::string(kMaxSmtpLine, 'x')));
    EXPECT_FALSE(FitsOneSmtpLine(std::string(kMaxSmtpLine + 1, 'x')));
    // The doubled dot takes a byte of the line. With the limit at 1021, this line of 1020 bytes is
    // sent as 1021 and fits; the next one has 1021 bytes, would be sent as 1022 and does not.
    EXPECT_TRUE(FitsOneSmtpLine("." + std::string(kMaxSmtpLine - 2, 'x')));
    EXPECT_FALSE(FitsOneSmtpLine("." + std::string(kMaxSmtpLine - 1, 'x')));
    // A lone CR or a lone LF is refused as well as the pair, wherever it stands, since a line must
    // reach the session as one line.
    for (const char* broken : {"a\rb", "a\nb", "\r\n", "x\r"})
        EXPECT_FALSE(FitsOneSmtpLine(broken));
}

TEST(EncodeMailBody, AsciiGoesByteForByte) {
    // Every printable byte and the controls that are not line ends, at the longest body line
    // the session sends: a failure text of 1008 bytes.
    std::string text;
    // Starts at 1 because a NUL would end the failure text. These 125 bytes are then doubled until
    // the text is full: 250, 500, 1000, and a last piece of 8 to reach 1008.
    for (int byte = 1; byte < 0x80; ++byte)
        if (byte != '\r' && byte != '\n') text += static_cast<char>(byte);
    while (text.size() < kMaxFailureText) text += text.substr(0, kMaxFailureText - text.size());
    const CFailureContext context{"HTTPS x 443", Time(2026, 12, 24, 20, 31, 5, 540)};
    const std::vector<std::string> lines = FailureBodyLines(text, &context);
    // "Server Stop(" is 12 bytes and the closing bracket one, so 12 + 1008 + 1 fills the line to
    // exactly 1021.
    ASSERT_EQ(lines[0].size(), kMaxSmtpLine);
    // Whether a conversion is at hand must make no difference to a text that is all ASCII.
    for (const Cp932ToUtf8& toUtf8 : {Cp932ToUtf8(), Cp932ToUtf8(TinyUtf8FromCp932)}) {
        const CMailBody body = EncodeMailBody(lines, toUtf8);
        EXPECT_STREQ(body.charset, "us-ascii");
        EXPECT_STREQ(body.transferEncoding, "7bit");
        EXPECT_EQ(body.lines, lines);
    }
}

// ISO-2022-JP is chosen while every character has an exact JIS code. One that has none, or only an
// alike one, moves the whole body to UTF-8, provided that every line can be converted. If there is
// no conversion or it fails, the body goes back to ISO-2022-JP, with the alike code or the geta
// mark in place of what can't be written. One mail has one charset, so a single line decides for
// all.
TEST(EncodeMailBody, TheCharsetFollowsTheText) {
    // The JIS code of the geta mark as two bytes, which read as a quotation mark and a dot unless
    // they stand between kJis and kAscii. It replaces one character whatever its width, so \xB1
    // and \x87\x40 become one mark each.
    const std::string kGeta = "\x22\x2E";
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        // An empty function means that there is no conversion. TinyUtf8FromCp932 works from a
        // small table and fails for \xA1, which the last case relies on.
        Cp932ToUtf8 toUtf8;
        const char* charset;
        const char* transferEncoding;
        // With 7bit there is one entry for each body line. With base64 the lines are joined by CR
        // LF and encoded as one text, so the entries no longer match the body lines.
        std::vector<std::string> encoded;
    } cases[] = {
        {"the test button's line",
         {"Server Stop(テスト送信)"},
         TinyUtf8FromCp932,
         "ISO-2022-JP",
         "7bit",
         {"Server Stop(" + kJis + "%F%9%HAw?." + kAscii + ")"}},
        {"a Japanese host name with its target line",
         {"Server Stop(サーバー.例え.jp)", "HTTP　|　80ポート　|　サーバー.例え.jp"},
         Cp932ToUtf8(),
         "ISO-2022-JP",
         "7bit",
         {"Server Stop(" + kJis + "%5!<%P!<" + kAscii + "." + kJis + "Nc$(" + kAscii + ".jp)",
          "HTTP" + kJis + "!!" + kAscii + "|" + kJis + "!!" + kAscii + "80" + kJis + "%]!<%H!!" +
              kAscii + "|" + kJis + "!!%5!<%P!<" + kAscii + "." + kJis + "Nc$(" + kAscii + ".jp"}},
        {"ASCII lines beside a Japanese one go as they are",
         {"Server Stop(テスト)", "2026/12/24 20:31:05"},
         Cp932ToUtf8(),
         "ISO-2022-JP",
         "7bit",
         {"Server Stop(" + kJis + "%F%9%H" + kAscii + ")", "2026/12/24 20:31:05"}},
        {"half-width katakana: UTF-8",
         {"Server Stop(\xC3\xBD\xC4)"},
         TinyUtf8FromCp932,
         "UTF-8",
         "base64",
         Base64Of(u8"Server Stop(ﾃｽﾄ)\r\n")},
        {"one character without a form sends every line as UTF-8",
         {"Server Stop(テスト)", "PING　|　\x87\x40"},
         TinyUtf8FromCp932,
         "UTF-8",
         "base64",
         Base64Of(u8"Server Stop(テスト)\r\nPING　|　①\r\n")},
        {"an alike character: UTF-8, so that it decodes as it was written",
         {"Server Stop(\x81\x60)"},
         TinyUtf8FromCp932,
         "UTF-8",
         "base64",
         Base64Of(u8"Server Stop(～)\r\n")},
        {"an alike character without a conversion: its JIS code",
         {"Server Stop(\x81\x60)"},
         Cp932ToUtf8(),
         "ISO-2022-JP",
         "7bit",
         {"Server Stop(" + kJis + "!A" + kAscii + ")"}},
        {"no conversion: the geta mark",
         {"Server Stop(\xB1\x87\x40"
          "a)"},
         Cp932ToUtf8(),
         "ISO-2022-JP",
         "7bit",
         {"Server Stop(" + kJis + kGeta + kGeta + kAscii + "a)"}},
        {"a conversion that fails: the geta mark",
         {"Server Stop(\xB1)"},
         FailingConversion,
         "ISO-2022-JP",
         "7bit",
         {"Server Stop(" + kJis + kGeta + kAscii + ")"}},
        {"a failure on the second line: the geta mark on every line",
         {"Server Stop(\xB1)", "\xA1"},
         TinyUtf8FromCp932,
         "ISO-2022-JP",
         "7bit",
         {"Server Stop(" + kJis + kGeta + kAscii + ")", kJis + kGeta + kAscii}},
    };
    for (const Case& c : cases) {
        const CMailBody body = EncodeMailBody(c.lines, c.toUtf8);
        // Both sides are C strings, so EXPECT_STREQ is needed; EXPECT_EQ would compare the
        // pointers.
        EXPECT_STREQ(body.charset, c.charset) << c.name;
        EXPECT_STREQ(body.transferEncoding, c.transferEncoding) << c.name;
        EXPECT_EQ(body.lines, c.encoded) << c.name;
    }
}

TEST(EncodeMailBody, ALineLongerThanTheSessionSendsMovesTheBodyToBase64) {
    // "a漢" encodes to 1 + 3 + 2 + 3 bytes: 9 per 3 bytes of code page 932. A line of 113 such
    // pairs plus 4 more ASCII bytes is 1021 bytes encoded, the most the session sends.
    std::string fits;
    // 113 * 9 + 4 is 1021. In code page 932 the same line has only 113 * 3 + 4 = 343 bytes, so the
    // test fails if the limit is measured before the encoding.
    for (int i = 0; i < 113; ++i) fits += "a漢";
    fits += "abcd";
    ASSERT_EQ(Iso2022JpFromCp932(fits).size(), kMaxSmtpLine);
    const CMailBody atLimit = EncodeMailBody({fits}, Cp932ToUtf8());
    EXPECT_STREQ(atLimit.transferEncoding, "7bit");
    EXPECT_EQ(atLimit.lines, std::vector<std::string>{Iso2022JpFromCp932(fits)});

    const std::string tooLong = fits + "e";
    // One more byte makes 1022 encoded. The charset stays ISO-2022-JP, since only the length is at
    // fault; the transfer encoding changes, and for the whole body, so the short first line goes
    // into the Base64 too.
    const CMailBody over = EncodeMailBody({"Server Stop(x)", tooLong}, Cp932ToUtf8());
    EXPECT_STREQ(over.charset, "ISO-2022-JP");
    EXPECT_STREQ(over.transferEncoding, "base64");
    EXPECT_EQ(over.lines, Base64Of("Server Stop(x)\r\n" + Iso2022JpFromCp932(tooLong) + "\r\n"));

    // Length alone is enough: a body of pure ASCII also moves to base64 and keeps us-ascii as its
    // charset.
    const std::string longAscii(kMaxSmtpLine + 1, 'x');
    const CMailBody ascii = EncodeMailBody({"Server Stop(x)", longAscii}, Cp932ToUtf8());
    EXPECT_STREQ(ascii.charset, "us-ascii");
    EXPECT_STREQ(ascii.transferEncoding, "base64");
    EXPECT_EQ(ascii.lines, Base64Of("Server Stop(x)\r\n" + longAscii + "\r\n"));
    for (const std::string& line : ascii.lines) EXPECT_LE(line.size(), 76u);
}

TEST(EncodeMailBody, LineBreaksInsideALineBecomeBlanks) {
    const CMailBody ascii = EncodeMailBody({"a\r\nb"}, Cp932ToUtf8());
    EXPECT_EQ(ascii.lines, std::vector<std::string>{"a  b"});
    // The blank that replaces the line feed is ASCII, so the encoder has to leave the two-byte
    // codes before it and enter them again after it. A blank inside the JIS run would be read as
    // half of a code.
    const CMailBody jis = EncodeMailBody({"テ\nト"}, Cp932ToUtf8());
    EXPECT_EQ(jis.lines,
              std::vector<std::string>{kJis + "%F" + kAscii + " " + kJis + "%H" + kAscii});
    const CMailBody utf8 = EncodeMailBody({"\xB1\r\xB1"}, TinyUtf8FromCp932);
    // The u8 literals go into std::string parameters, which works up to C++17; from C++20 on they
    // are char8_t and would not convert.
    EXPECT_EQ(utf8.lines, Base64Of(u8"ｱ ｱ\r\n"));
}

// Builds whole messages from values that the tests may change first. Each call of Lines or Texts
// builds the message anew from the current fields, so bodyLines and changes to the stamp must be
// set before it. Without a context a message has nine lines up to the empty one and then the body,
// so the body starts at index 9.
class FailureMessageLines : public ::testing::Test {
protected:
    FailureMessageLines() {
        // Fixed date, numbers and host in place of the clock and a random source, so the Date and
        // Message-ID lines can be compared letter for letter.
        stamp.date = Time(2026, 12, 24, 20, 31, 5, 540);
        stamp.idTime = 0x1dd73a1b2c3d4e5;
        stamp.idRandom = 0x0123456789abcdef;
        stamp.localHost = "testhost";
    }
    std::vector<CMessageLine> Lines(const Cp932ToUtf8& toUtf8) const {
        return FailureMessage(sender, recipient, bodyLines, stamp, toUtf8).lines;
    }
    // By default there is no conversion to UTF-8, so a body with Japanese text comes out in
    // ISO-2022-JP whatever its characters are.
    std::vector<std::string> Texts(const Cp932ToUtf8& toUtf8 = Cp932ToUtf8()) const {
        std::vector<std::string> texts;
        for (const CMessageLine& line : Lines(toUtf8)) texts.push_back(line.text);
        return texts;
    }

    std::string sender = "alert@example.jp";
    std::string recipient = "ops@example.jp";
    std::vector<std::string> bodyLines;
    CMailStamp stamp;
};

TEST_F(FailureMessageLines, TodaysLinesWithTheStandardHeadersBetween) {
    // Pellquin.dll's mail: the failure text alone.
    bodyLines = FailureBodyLines("127.0.0.1", nullptr);
    // The exact spelling counts: From, To and Subject have no blank after the colon, while the
    // headers that follow them do. The empty entry is the line that ends the headers.
    EXPECT_THAT(Texts(TinyUtf8FromCp932),
                ElementsAreArray(std::vector<std::string>{
                    "From:<alert@example.jp>",
                    "To:<ops@example.jp>",
                    "Subject:ServerService",
                    "Date: Thu, 24 Dec 2026 20:31:05 +0900",
                    "Message-ID: <1dd73a1b2c3d4e5.0123456789abcdef@testhost>",
                    "MIME-Version: 1.0",
                    "Content-Type: text/plain; charset=us-ascii",
                    "Content-Transfer-Encoding: 7bit",
                    "",
                    "Server Stop(127.0.0.1)",
                }));
}

TEST_F(FailureMessageLines, PausesGoWhereTheyAlwaysWereAndNowhereElse) {
    const CFailureContext context{"PING　|　x", Time(2026, 12, 24, 20, 31, 5, 540)};
    // The context adds the target line and the time, so there are 9 + 3 = 12 flags to compare.
    bodyLines = FailureBodyLines("x", &context);
    std::vector<bool> pauses;
    for (const CMessageLine& line : Lines(Cp932ToUtf8())) pauses.push_back(line.pauseBefore);
    // From, To, Subject and the empty line; not the new headers, not the body.
    EXPECT_THAT(pauses, ElementsAre(true, true, true, false, false, false, false, false, true,
                                    false, false, false));
}

TEST_F(FailureMessageLines, TheWorkersMailInIso2022Jp) {
    const CFailureContext context{"HTTP　|　80ポート　|　サーバー.例え.jp",
                                  Time(2026, 12, 24, 20, 31, 0, 540)};
    bodyLines = FailureBodyLines("サーバー.例え.jp", &context);
    stamp.localHost = "サーバー";  // nothing of it is a dot-atom: the sender's domain
    const std::vector<std::string> texts = Texts();
    // Nine lines up to the empty one and three of the body. Checking this first also keeps the
    // indexes below within the vector.
    ASSERT_EQ(texts.size(), 12u);
    EXPECT_EQ(texts[4], "Message-ID: <1dd73a1b2c3d4e5.0123456789abcdef@example.jp>");
    EXPECT_EQ(texts[6], "Content-Type: text/plain; charset=ISO-2022-JP");
    EXPECT_EQ(texts[7], "Content-Transfer-Encoding: 7bit");
    EXPECT_EQ(texts[9], Iso2022JpFromCp932("Server Stop(サーバー.例え.jp)"));
    EXPECT_EQ(texts[10], Iso2022JpFromCp932("HTTP　|　80ポート　|　サーバー.例え.jp"));
    // The time has no Japanese character, so it gets no escapes although the body is marked as
    // ISO-2022-JP.
    EXPECT_EQ(texts[11], "2026/12/24 20:31:00");
}

TEST_F(FailureMessageLines, LinesThatBeginWithADotAreLeftForTheSessionToDouble) {
    // DotStuffed is applied when the lines are sent. If the message doubled the dots as well, the
    // receiver would take off only one and show one too many.
    bodyLines = {"Server Stop(x)", ".", ".x", "..", "x."};
    const std::vector<std::string> texts = Texts();
    EXPECT_THAT(std::vector<std::string>(texts.begin() + 9, texts.end()),
                ElementsAre("Server Stop(x)", ".", ".x", "..", "x."));
}

TEST_F(FailureMessageLines, NoLineHoldsACarriageReturnOrALineFeed) {
    const CFailureContext context{"\r\n", CMailTime()};
    bodyLines = FailureBodyLines("a\rb\nc", &context);
    bodyLines.push_back("raw\r\nline");  // even one that did not come through FailureBodyLines
    // The break would otherwise end the Message-ID line early and make a line of its own from the
    // rest. What a dot-atom can't hold is dropped, which leaves "hostRCPTTOxy".
    stamp.localHost = "host\r\nRCPT TO:<x@y>";
    for (const Cp932ToUtf8& toUtf8 : {Cp932ToUtf8(), Cp932ToUtf8(TinyUtf8FromCp932)}) {
        for (const CMessageLine& line : Lines(toUtf8)) {
            EXPECT_EQ(line.text.find('\r'), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
        }
    }
}

TEST_F(FailureMessageLines, EveryLineFitsTheSessionsLineWithTheLongestValuesItTakes) {
    // The "@" and three letters of domain make up the 4 that were taken off, so the address has
    // exactly kMaxSmtpSender characters.
    sender = std::string(kMaxSmtpSender - 4, 's') + "@" + std::string(3, 'd');
    recipient = std::string(kMaxSmtpRecipient, 'r');
    // Far beyond the 253 characters allowed in a Message-ID, so the identifier must fall back to
    // the sender's domain, "ddd".
    stamp.localHost = std::string(kMaxSmtpLine - 5, 'h');  // "EHLO " + host
    std::string japanese;
    while (japanese.size() < kMaxFailureText) japanese += "a漢";
    // Both texts have 1008 bytes, the second as 336 pairs of 3. Encoded in ISO-2022-JP at 9 bytes
    // a pair it would be about 3000 bytes long, so it fits only by way of base64.
    for (const std::string& text : {std::string(kMaxFailureText, 'x'), japanese}) {
        for (const std::string& target :
             {std::string(5000, 't'), "." + std::string(5000, 't'), "." + japanese}) {
            // The targets that begin with a dot matter because FitsOneSmtpLine counts the doubled
            // dot: one cut to exactly kMaxSmtpLine would still be a byte too long to go as it is.
            const CFailureContext context{target, CMailTime()};
            bodyLines = FailureBodyLines(text, &context);
            for (const CMessageLine& line : Lines(TinyUtf8FromCp932))
                EXPECT_TRUE(FitsOneSmtpLine(line.text)) << line.text.substr(0, 40);
        }
    }
}
