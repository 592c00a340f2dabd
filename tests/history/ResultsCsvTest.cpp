// The CSV for Excel: the byte order mark, the header, CR LF, RFC 4180 quoting of targets and
// causes with quotes, commas, line ends and non-ASCII text, the local time of each row, the
// choice of targets and period, and that the rows go out in pieces as the reader hands them.
#include "history/ResultsCsv.h"
#include "tests/support/MemoryHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Local time in these tests: UTC plus nine hours, worked out by hand for 2027-01-03.
LocalTime JapanTime(int64_t at) {
    const int64_t local = at + 9 * 3600;
    const int64_t day = local / 86400 - 20819;  // days since 2027-01-01 (local)
    const int64_t second = local % 86400;
    return {2027,
            1,
            static_cast<int>(1 + day),
            static_cast<int>(second / 3600),
            static_cast<int>(second / 60 % 60),
            static_cast<int>(second % 60)};
}

// 2027-01-03 00:00:00 UTC.
constexpr int64_t kMorning = 1798934400;

struct CCollected {
    std::string bytes;
    std::vector<size_t> pieces;
    CsvSink Sink() {
        return [this](const char* data, size_t size) {
            bytes.append(data, size);
            pieces.push_back(size);
            return true;
        };
    }
};

struct FieldCase {
    const char* text;
    const char* field;
};

class CsvFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CsvFieldTest, QuotesOnlyWhatRfc4180Requires) {
    EXPECT_EQ(CsvField(GetParam().text), GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CsvFieldTest,
    ::testing::Values(FieldCase{"", ""}, FieldCase{"HTTP", "HTTP"},
                      FieldCase{"HTTP　|　80ポート　|　web01", "HTTP　|　80ポート　|　web01"},
                      FieldCase{"a,b", "\"a,b\""}, FieldCase{"say \"no\"", "\"say \"\"no\"\"\""},
                      FieldCase{"\"", "\"\"\"\""}, FieldCase{"line\r\nnext", "\"line\r\nnext\""},
                      FieldCase{"lf\nonly", "\"lf\nonly\""}, FieldCase{"cr\ronly", "\"cr\ronly\""},
                      FieldCase{" spaced ", " spaced "}, FieldCase{"back\\slash", "back\\slash"},
                      FieldCase{"接続が拒否されました, 再試行",
                                "\"接続が拒否されました, 再試行\""}));

TEST(ResultsCsv, WritesBomHeaderAndOneCrLfRowPerResultInLocalTime) {
    CMemoryHistory history;
    history.Add(kMorning, "HTTP　|　80ポート　|　web01", true, 42);
    history.Add(kMorning + 61, "TCP　|　25ポート　|　\"mail\",relay", false, {},
                std::string("接続できません\r\n(拒否)"), "TCP");
    history.Add(kMorning + 3600 * 15 + 5, "PING　|　127.0.0.1", true, {}, {}, "PING");
    CCollected out;
    const CCsvExport done =
        WriteResultsCsv(history, {}, kMorning, kMorning + 86400, JapanTime, out.Sink());
    EXPECT_TRUE(done.written);
    EXPECT_EQ(done.rows, 3u);
    EXPECT_EQ(out.bytes,
              "\xEF\xBB\xBF"
              "at,target,kind,up,ms,cause\r\n"
              "2027/01/03 09:00:00,HTTP　|　80ポート　|　web01,HTTP,1,42,\r\n"
              "2027/01/03 09:01:01,\"TCP　|　25ポート　|　\"\"mail\"\",relay\",TCP,0,,"
              "\"接続できません\r\n(拒否)\"\r\n"
              "2027/01/04 00:00:05,PING　|　127.0.0.1,PING,1,,\r\n");
}

TEST(ResultsCsv, TakesTheChosenTargetsAndPeriodOnly) {
    CMemoryHistory history;
    for (int i = 0; i < 4; ++i) {
        history.Add(kMorning + i * 900, "a", true, 10 + i);
        history.Add(kMorning + i * 900, "b", false);
    }
    CCollected out;
    // From the second result up to, not including, the fourth.
    const CCsvExport done =
        WriteResultsCsv(history, {"a"}, kMorning + 900, kMorning + 2700, JapanTime, out.Sink());
    EXPECT_EQ(done.rows, 2u);
    EXPECT_EQ(out.bytes, CsvHead() + "2027/01/03 09:15:00,a,HTTP,1,11,\r\n" +
                             "2027/01/03 09:30:00,a,HTTP,1,12,\r\n");
}

TEST(ResultsCsv, AnEmptyPeriodIsTheHeaderAlone) {
    CMemoryHistory history;
    history.Add(kMorning, "a", true, 5);
    CCollected out;
    const CCsvExport done =
        WriteResultsCsv(history, {}, kMorning + 1, kMorning + 2, JapanTime, out.Sink());
    EXPECT_TRUE(done.written);
    EXPECT_EQ(done.rows, 0u);
    EXPECT_EQ(out.bytes, CsvHead());
}

TEST(ResultsCsv, GoesOutInBoundedPiecesAsTheReaderHandsThemOver) {
    // Only the rows of the moment are held: the sink hears pieces of about 64 KiB, however
    // many results there are.
    CMemoryHistory history;
    for (int i = 0; i < 20000; ++i)
        history.Add(kMorning + i, "HTTP　|　80ポート　|　web01", true, i);
    CCollected out;
    const CCsvExport done =
        WriteResultsCsv(history, {}, kMorning, kMorning + 20000, JapanTime, out.Sink());
    EXPECT_TRUE(done.written);
    EXPECT_EQ(done.rows, 20000u);
    ASSERT_GT(out.pieces.size(), 10u);
    for (size_t piece : out.pieces) EXPECT_LT(piece, 64u * 1024 + 256);
    const std::string last = "2027/01/03 14:33:19,HTTP　|　80ポート　|　web01,HTTP,1,19999,\r\n";
    EXPECT_EQ(out.bytes.substr(out.bytes.size() - last.size()), last);
}

TEST(ResultsCsv, StopsAtTheFirstPieceTheSinkRefuses) {
    CMemoryHistory history;
    for (int i = 0; i < 20000; ++i) history.Add(kMorning + i, "a", false);
    int calls = 0;
    const CCsvExport done = WriteResultsCsv(history, {}, kMorning, kMorning + 20000, JapanTime,
                                            [&calls](const char*, size_t) { return ++calls < 2; });
    EXPECT_FALSE(done.written);
    EXPECT_EQ(calls, 2);
    EXPECT_GT(done.rows, 0u);
    EXPECT_LT(done.rows, 20000u);
}

}  // namespace
