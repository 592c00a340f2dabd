// Writes the messages that mail_message_parse_test reads with Python's email package: every
// kind of failure mail, every charset, offsets on both sides of UTC, every JIS X 0208
// character, and a body that must go as base64.
#include "mail/SmtpMessage.h"
#include "tests/mail/MailMessageFiles.h"
#include "tests/mail/TinyCp932Table.h"
#include "text/Iso2022Jp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fields go in unchecked, in the order CMailTime declares them; the last is the offset in
// minutes east of UTC, so 540 is +09:00 and -210 is -03:30.
CMailTime Time(int year, int month, int day, int hour, int minute, int second, int offset) {
    return {year, month, day, hour, minute, second, offset};
}

// Gives a message an identifier that is the same on every run, so `number` must not repeat within
// the table below.
CMailStamp Stamp(const CMailTime& date, uint64_t number,
                 const std::string& localHost = "testhost") {
    CMailStamp stamp;
    stamp.date = date;
    stamp.idTime = 0x1dd73a1b2c3d4e5ULL + number;
    // The multiplier is odd, so different numbers still give different values after wrapping at 64
    // bits, and number 0 would not give zero.
    stamp.idRandom = 0x9e3779b97f4a7c15ULL * (number + 1);
    stamp.localHost = localHost;
    return stamp;
}

// The body of Pellquin.dll's and the test button's mail: the text alone.
std::vector<std::string> Body(const std::string& text) { return FailureBodyLines(text, nullptr); }

// The body of the worker's, the manual check's and Kestping.exe's mail.
std::vector<std::string> Body(const std::string& text, const std::string& targetLine,
                              const CMailTime& failedAt) {
    const CFailureContext context{targetLine, failedAt};
    return FailureBodyLines(text, &context);
}

// Every character that has the same form in ISO-2022-JP, 40 to a line.
std::vector<std::string> EveryJisCharacter() {
    // Starts with one empty line because the loop reads lines.back() before it has added anything.
    std::vector<std::string> lines(1);
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
        // 0xA0 to 0xDF are not lead bytes in code page 932 (0xA1 to 0xDF are half-width katakana
        // of one byte), so 0x9F is followed by 0xE0.
        if (lead == 0xA0) lead = 0xE0;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            size_t width = 0;
            // The trail loop also passes 0x7F, which is no trail byte, so this test has to drop
            // the codes that are no character as well as those with another form.
            if (Iso2022JpFormAt(code, 0, width) != Iso2022JpForm::Same || width != 2) continue;
            // A line grows by two bytes and so meets 80 exactly; a new one opens only when a
            // character waits for it, which leaves no empty line at the end. Encoded, a full line
            // is 3 + 80 + 3 = 86 bytes, so its entry expects 7bit.
            if (lines.back().size() == 80) lines.emplace_back();
            lines.back() += code;
        }
    }
    return lines;
}

}  // namespace

TEST(MailMessageFiles, WritesEveryKindOfMessageForPython) {
    const std::string folder =
        mailform::FreshMessageFolder("TOVREL_MAIL_MESSAGES", "mail-messages/portable");
    const CMailTime tokyo = Time(2026, 12, 24, 20, 31, 5, 540);
    // 600 bytes in code page 932, within the line limit, but 200 * 9 = 1800 once each kanji has
    // its escape sequences. Only the encoded length can force base64 here.
    std::string longJapanese;
    for (int i = 0; i < 200; ++i) longJapanese += "a漢";

    // Where a body names a time, it differs from the stamp's, so a mix-up of the two shows:
    // "kestping-ping" fails on 28 February and is sent on 1 March. "manual-ascii-longest" fills
    // its line: 12 + 1008 + 1 = 1021 bytes. Entries that end in `true` leave the content empty and
    // are compared with their own body lines.
    const std::vector<CMessageFile> files = {
        {"pellquin-ascii", Body("127.0.0.1"), Stamp(tokyo, 1), TinyUtf8FromCp932, "us-ascii",
         "7bit", "Server Stop(127.0.0.1)\n", "2026-12-24T20:31:05+09:00", "testhost"},
        {"test-button", Body("テスト送信"), Stamp(tokyo, 2), TinyUtf8FromCp932, "iso-2022-jp",
         "7bit", u8"Server Stop(テスト送信)\n", "2026-12-24T20:31:05+09:00", "testhost"},
        {"worker-japanese-host",
         Body("サーバー.例え.jp", "HTTP　|　80ポート　|　サーバー.例え.jp",
              Time(2026, 12, 24, 8, 1, 2, -210)),
         Stamp(Time(2026, 12, 24, 8, 1, 4, -210), 3, "サーバー"), TinyUtf8FromCp932, "iso-2022-jp",
         "7bit",
         u8"Server Stop(サーバー.例え.jp)\nHTTP　|　80ポート　|　サーバー.例え.jp\n"
         u8"2026/12/24 08:01:02\n",
         "2026-12-24T08:01:04-03:30", "example.jp"},
        {"kestping-ping", Body("例え.jp", "PING　|　例え.jp", Time(2026, 2, 28, 23, 59, 59, 345)),
         Stamp(Time(2026, 3, 1, 0, 0, 1, 345), 4), TinyUtf8FromCp932, "iso-2022-jp", "7bit",
         u8"Server Stop(例え.jp)\nPING　|　例え.jp\n2026/02/28 23:59:59\n",
         "2026-03-01T00:00:01+05:45", "testhost"},
        {"manual-ascii-longest",
         Body(std::string(1008, 'h'), "HTTPS x 443", Time(2027, 1, 1, 0, 0, 0, -570)),
         Stamp(Time(2027, 1, 1, 0, 0, 3, -570), 5), TinyUtf8FromCp932, "us-ascii", "7bit",
         "Server Stop(" + std::string(1008, 'h') + ")\nHTTPS x 443\n2027/01/01 00:00:00\n",
         "2027-01-01T00:00:03-09:30", "testhost"},
        {"half-width-katakana", Body("\xC3\xBD\xC4 \xB6\xDE"), Stamp(tokyo, 6), TinyUtf8FromCp932,
         "utf-8", "base64", u8"Server Stop(ﾃｽﾄ ｶﾞ)\n", "2026-12-24T20:31:05+09:00", "testhost"},
        {"nec-ibm-user-defined", Body("\x87\x40\x87\x54\xFB\xFC\xFA\xB1\xED\x40\xF0\x40"),
         Stamp(tokyo, 7), TinyUtf8FromCp932, "utf-8", "base64", u8"Server Stop(①Ⅰ髙﨑纊\uE000)\n",
         "2026-12-24T20:31:05+09:00", "testhost"},
        {"alike-characters", Body("\x81\x60\x81\x7C"), Stamp(tokyo, 8), TinyUtf8FromCp932, "utf-8",
         "base64", u8"Server Stop(～－)\n", "2026-12-24T20:31:05+09:00", "testhost"},
        {"no-conversion-geta", Body("\xB1"), Stamp(tokyo, 9), Cp932ToUtf8(), "iso-2022-jp", "7bit",
         u8"Server Stop(〓)\n", "2026-12-24T20:31:05+09:00", "testhost"},
        {"every-jis-character", EveryJisCharacter(), Stamp(tokyo, 10), Cp932ToUtf8(), "iso-2022-jp",
         "7bit", "", "2026-12-24T20:31:05+09:00", "testhost", true},
        {"long-line-base64",
         {"Server Stop(x)", longJapanese},
         Stamp(tokyo, 11),
         Cp932ToUtf8(),
         "iso-2022-jp",
         "base64",
         "",
         "2026-12-24T20:31:05+09:00",
         "testhost",
         true},
        {"dots",
         {"Server Stop(x)", ".", ".x", "..", "."},
         Stamp(tokyo, 12),
         Cp932ToUtf8(),
         "us-ascii",
         "7bit",
         "Server Stop(x)\n.\n.x\n..\n.\n",
         "2026-12-24T20:31:05+09:00",
         "testhost"},
        // Its doubled dot would make the line one byte longer than the session sends.
        {"dot-longest-base64",
         {"Server Stop(x)", "." + std::string(kMaxSmtpLine - 1, 'd')},
         Stamp(tokyo, 13),
         Cp932ToUtf8(),
         "us-ascii",
         "base64",
         "Server Stop(x)\n." + std::string(kMaxSmtpLine - 1, 'd') + "\n",
         "2026-12-24T20:31:05+09:00",
         "testhost"},
    };
    // A fatal failure in this helper returns from the helper only, so the forms file is still
    // written after it.
    WriteMessageFiles(folder, files);
    WriteFormsFile(folder);
}
