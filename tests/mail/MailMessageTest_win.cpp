// What the failure mail takes from Windows: the local clock with its offset, random bits,
// the host name, identifiers unique across threads, and code page 932 as UTF-8 through the
// system's table.
// Run in fixed time zones (TZ, which Wine follows per process) so that an offset of the wrong
// sign or size shows; the messages it writes are read by mail_message_parse_test, which
// compares their Date with the real moment.
#include "mail/SendMail_win.h"
#include "platform/Cp932Text_win.h"
#include "platform/LocalClock_win.h"
#include "platform/SystemRandom_win.h"
#include "tests/mail/MailMessageFiles.h"
#include "tests/support/ScriptedTcpServer_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Takes the fields as they stand, with no time zone applied, so a local time gives "local ticks"
// that can be subtracted from UTC ticks. One tick is 100 ns.
uint64_t TicksOf(const SYSTEMTIME& time) {
    FILETIME file{};
    EXPECT_TRUE(::SystemTimeToFileTime(&time, &file));
    // The cast comes before the shift because dwHighDateTime has only 32 bits.
    return static_cast<uint64_t>(file.dwHighDateTime) << 32 | file.dwLowDateTime;
}

// In FILETIME ticks: 60 seconds of 10,000,000 ticks each.
constexpr int64_t kTicksPerMinute = 60LL * 10000000LL;
constexpr int64_t kTicksPerMillisecond = 10000;

}  // namespace

TEST(ReadLocalClock, LocalTimeAndOffsetDescribeOneInstant) {
    // Many readings, so that different remainders below a millisecond come up.
    for (int round = 0; round < 100; ++round) {
        const CLocalClockReading reading = ReadLocalClock();
        SYSTEMTIME local{};
        local.wYear = static_cast<WORD>(reading.year);
        local.wMonth = static_cast<WORD>(reading.month);
        local.wDay = static_cast<WORD>(reading.day);
        local.wHour = static_cast<WORD>(reading.hour);
        local.wMinute = static_cast<WORD>(reading.minute);
        local.wSecond = static_cast<WORD>(reading.second);
        local.wMilliseconds = static_cast<WORD>(reading.millisecond);
        // Local minus UTC is the offset, to the millisecond that SYSTEMTIME keeps.
        const int64_t ahead = static_cast<int64_t>(TicksOf(local) - reading.utcTicks);
        // The local fields have lost what lies below a millisecond, while utcTicks still has it.
        // The difference is therefore the offset or up to 9999 ticks less. For +09:00 the offset
        // is 324,000,000,000 ticks; 1234 ticks past the millisecond give 1234 less. West of UTC
        // both values are negative, which is why the unsigned difference is cast to int64_t.
        const int64_t offset = reading.utcOffsetMinutes * kTicksPerMinute;
        ASSERT_LE(ahead, offset) << round;
        ASSERT_GT(ahead, offset - kTicksPerMillisecond) << round;
    }
}

TEST(ReadLocalClock, TheOffsetIsTheTimeZonesBias) {
    TIME_ZONE_INFORMATION zone{};
    const DWORD status = ::GetTimeZoneInformation(&zone);
    ASSERT_NE(status, TIME_ZONE_ID_INVALID);
    // Windows defines the bias as UTC minus local time, in minutes, so Tokyo has -540 and the
    // reading must show the opposite sign.
    const LONG bias =
        zone.Bias + (status == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
    const CLocalClockReading reading = ReadLocalClock();
    EXPECT_EQ(reading.utcOffsetMinutes, -bias);
    // The zone this run was started in, when it says.
    if (const char* expected = std::getenv("TOVREL_EXPECT_UTC_OFFSET")) {
        // Compares with a value from outside the process. The check above takes its zone from the
        // same system and could not notice that the run started in the wrong one.
        EXPECT_EQ(reading.utcOffsetMinutes, std::atoi(expected));
    }
}

TEST(MailStampNow, TheDateNamesTheDayTheSystemNames) {
    // Begins with Sunday because wDayOfWeek counts from 0 for Sunday.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int attempt = 0; attempt < 3; ++attempt) {
        SYSTEMTIME before{};
        ::GetLocalTime(&before);
        const CMailStamp stamp = MailStampNow();
        SYSTEMTIME after{};
        ::GetLocalTime(&after);
        // With the same day before and after, the stamp between them must have it too; otherwise
        // it could belong to either day.
        if (before.wDay != after.wDay) continue;  // midnight passed between: read again
        EXPECT_EQ(stamp.date.day, after.wDay);
        EXPECT_EQ(stamp.date.month, after.wMonth);
        EXPECT_EQ(stamp.date.year, after.wYear);
        // The first 9 characters are "Date: " and the three letters of the day.
        EXPECT_EQ(MailDateHeader(stamp.date).substr(0, 9),
                  std::string("Date: ") + kDays[after.wDayOfWeek]);
        return;
    }
    // Reached only when all three attempts were skipped, so the test cannot pass without having
    // compared anything.
    FAIL() << "the day changed three times";
}

TEST(SystemRandomBytes, FillsTheBufferWithBytesThatDiffer) {
    unsigned char first[32] = {};
    unsigned char second[32] = {};
    ASSERT_TRUE(SystemRandomBytes(first, sizeof first));
    ASSERT_TRUE(SystemRandomBytes(second, sizeof second));
    // Two fills of 32 random bytes are equal with a chance of 1 in 2^256, so equality means the
    // buffer was not filled afresh.
    EXPECT_NE(std::memcmp(first, second, sizeof first), 0);
    const unsigned char zero[32] = {};
    EXPECT_NE(std::memcmp(first, zero, sizeof first), 0);
    // A request for no bytes counts as success, not as an error.
    EXPECT_TRUE(SystemRandomBytes(first, 0));
}

TEST(MailStampNow, IdentifiersStayUniqueAcrossThreadsAndManyCalls) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2500;
    // Has its full size before the first thread starts. Each thread adds to its own inner vector
    // only, so no lock is needed and the outer one never moves.
    std::vector<std::vector<CMailStamp>> stamps(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&stamps, t] {
            for (int i = 0; i < kPerThread; ++i) stamps[t].push_back(MailStampNow());
        });
    }
    // All threads must have ended before the lists are read below.
    for (std::thread& thread : threads) thread.join();
    std::set<std::string> ids;
    // Among 10,000 values of 64 random bits, an equal pair has a chance of about 3 in 10^12, so
    // the test may demand that none occurs.
    std::set<uint64_t> randoms;
    for (const std::vector<CMailStamp>& list : stamps) {
        for (const CMailStamp& stamp : list) {
            ids.insert(MessageIdHeader(stamp, "testhost"));
            randoms.insert(stamp.idRandom);
        }
    }
    EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kPerThread));
    // The random part keeps them apart on its own: mails of one clock step are many here.
    EXPECT_EQ(randoms.size(), static_cast<size_t>(kThreads * kPerThread));
}

TEST(Utf8FromCp932, TheSystemsTableForWhatIso2022JpCannotCarry) {
    // The two user-defined codes are the ends of their range: 10 lead bytes with 188 trail bytes
    // each make 1880 characters, from U+E000 to U+E757.
    struct Case {
        const char* name;
        std::string cp932;
        std::string utf8;
    } cases[] = {
        {"empty", "", ""},
        {"ASCII", "Server Stop(127.0.0.1)", "Server Stop(127.0.0.1)"},
        {"kana and kanji", "テスト送信", u8"テスト送信"},
        {"half-width katakana", "\xC3\xBD\xC4\xB6\xDE", u8"ﾃｽﾄｶﾞ"},
        {"NEC row 13", "\x87\x40\x87\x54\x87\x8A", u8"①Ⅰ㈱"},
        {"IBM extensions", "\xFB\xFC\xFA\xB1", u8"髙﨑"},
        {"NEC-selected IBM extension", "\xED\x40", u8"纊"},
        {"user-defined", "\xF0\x40\xF9\xFC", u8"\uE000\uE757"},
        {"Microsoft's forms of the alike characters", "\x81\x60\x81\x61\x81\x7C", u8"～∥－"},
    };
    for (const Case& c : cases) {
        // The old content must be gone afterwards, also for the empty input: the result replaces
        // the string and is not appended to it.
        std::string utf8 = "left over";
        EXPECT_TRUE(Utf8FromCp932(c.cp932, utf8)) << c.name;
        EXPECT_EQ(utf8, c.utf8) << c.name;
    }
}

// The mail dialog's sender as typed: what code page 932 holds goes as its bytes, anything it
// would only approximate ("é" as "e", "?" for what it lacks) as "〓", which no address is.
TEST(Cp932FromWideExactly, KeepsWhatTheCodePageHoldsAndNeverALookAlike) {
    const struct {
        const wchar_t* wide;
        std::string cp932;
    } cases[] = {
        {L"", ""},
        {L"watch@example.jp", "watch@example.jp"},
        {L"a\tb\x7F", "a\tb\x7F"},
        {L"監視＠例え.jp", "\x8A\xC4\x8E\x8B\x81\x97\x97\xE1\x82\xA6.jp"},
        {L"\uFF71", "\xB1"},  // half-width katakana, one byte
        {L"caf\u00E9@x", "caf\x81\xAC@x"},
        {L"\u00C5\u0101", "\x81\xAC\x81\xAC"},
        {L"\U0001F600@x", "\x81\xAC\x81\xAC@x"},  // beyond the basic plane: both halves
        {L"\u3013", "\x81\xAC"},                  // 〓 itself
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp932FromWideExactly(c.wide), c.cp932) << Cp932FromWide(c.wide);
    // What the plain conversion gives for "é" is never taken for the letter itself.
    EXPECT_NE(Cp932FromWideExactly(L"\u00E9"), Cp932FromWide(L"\u00E9"));
}

TEST(MailStampNow, TheHostNameIsTheOneEhloSends) {
    // gethostname, as the session's EHLO line and the tests' scripted server take it.
    EXPECT_EQ(MailStampNow().localHost, LocalHostName());
}

TEST(MailMessageFilesWin, WritesMessagesOfThisClockAndTableForPython) {
    const std::string folder =
        mailform::FreshMessageFolder("TOVREL_MAIL_MESSAGES", "mail-messages/windows");
    const std::string host = LocalHostName();
    // Calls MailStampNow for each entry, so each message gets its own time and identifier. The
    // date is given as "now" because the exact second is not known when the expectation is
    // written.
    const auto file = [&host](const char* name, std::vector<std::string> lines, const char* charset,
                              const char* encoding, const std::string& content) {
        return CMessageFile{name,     std::move(lines), MailStampNow(), Utf8FromCp932, charset,
                            encoding, content,          "now",          host};
    };
    // Read once and used for both the body lines and the expected text; a second reading could
    // fall into the next second and make them differ.
    const CMailTime failed = LocalMailTimeNow();
    const std::string failedText = FailureTimeText(failed);
    const auto body = [&failed](const std::string& text, const std::string& targetLine) {
        const CFailureContext context{targetLine, failed};
        return FailureBodyLines(text, &context);
    };
    std::vector<CMessageFile> files = {
        file("worker", body("サーバー.例え.jp", "HTTP　|　80ポート　|　サーバー.例え.jp"),
             "iso-2022-jp", "7bit",
             u8"Server Stop(サーバー.例え.jp)\nHTTP　|　80ポート　|　サーバー.例え.jp\n" +
                 failedText + "\n"),
        file("pellquin", FailureBodyLines("127.0.0.1", nullptr), "us-ascii", "7bit",
             "Server Stop(127.0.0.1)\n"),
        file("half-width-katakana", body("\xC3\xBD\xC4", "PING　|　\xB6\xDE"), "utf-8", "base64",
             u8"Server Stop(ﾃｽﾄ)\nPING　|　ｶﾞ\n" + failedText + "\n"),
        file("nec-ibm-user-defined", FailureBodyLines("\x87\x8A\xFB\xFC\xF0\x40", nullptr), "utf-8",
             "base64", u8"Server Stop(㈱髙\uE000)\n"),
        file("alike-characters", FailureBodyLines("\x81\x60\x81\x61", nullptr), "utf-8", "base64",
             u8"Server Stop(～∥)\n"),
    };
    // Mails written one right after another, as the test button writes them.
    for (int i = 0; i < 20; ++i) {
        // The stamps are taken in quick succession, so many may share one clock step, and only the
        // random part then keeps their identifiers apart.
        files.push_back(
            file("burst", FailureBodyLines("x", nullptr), "us-ascii", "7bit", "Server Stop(x)\n"));
        // The name is also the file's name, so the number keeps the 20 messages from overwriting
        // one another: "burst0" to "burst19".
        files.back().name += std::to_string(i);
    }
    WriteMessageFiles(folder, files);
}
