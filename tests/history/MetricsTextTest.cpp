// The metrics file's text: the names and labels, escaped label values, and (natively, where
// Debian's prometheus package is installed) promtool's word on it.
#include "history/MetricsText.h"

#include "HistoryTestFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// The check time is fixed, so a last-check series can be expected by value. An empty ms or expiry
// leaves that field unset, which is how the tests ask for a series to be missing.
CPassResult Target(const std::string& kind, const std::string& line, const std::string& address,
                   const std::string& port, bool up, std::optional<int64_t> ms,
                   std::optional<int64_t> expiry = std::nullopt) {
    CPassResult result;
    result.result.at = 1700000000;
    result.result.kind = kind;
    result.result.target = line;
    result.result.up = up;
    result.result.ms = ms;
    result.address = address;
    result.port = port;
    result.certificateExpiry = expiry;
    return result;
}

// Backslash, double quote and line feed are the characters that change; a tab and UTF-8 text must
// come through byte for byte.
TEST(MetricsText, LabelValuesAreEscapedAsTheFormatSays) {
    const struct {
        std::string value, escaped;
    } cases[] = {
        {"plain", "plain"},
        {"a\\b", "a\\\\b"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"two\nlines", "two\\nlines"},
        {u8"日本語　|　ポート", u8"日本語　|　ポート"},
        {"tab\tstays", "tab\tstays"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapedLabelValue(c.value), c.escaped) << c.value;
}

TEST(MetricsText, APassIsWrittenWithEveryFamilyAndEndsWithALineFeed) {
    // The first target carries a response time and an expiry, the second neither, so one text
    // shows both the written and the left-out series. Times come out in seconds with three
    // decimals: 250 ms is 0.250 and a pass of 12.5 s is 12.500.
    const std::string text =
        MetricsText({Target("HTTPS", "HTTPS | 443 | a", "a", "443", true, 250, 1800000000),
                     Target("PING", "PING | b", "b", "", false, std::nullopt)},
                    {1700000100, 12.5});
    const std::string labelsA =
        "{kind=\"HTTPS\",target=\"HTTPS | 443 | a\",address=\"a\",port=\"443\"}";
    const std::string labelsB = "{kind=\"PING\",target=\"PING | b\",address=\"b\",port=\"\"}";
    // Each expected line keeps its line feed, so the search matches the whole value: a count of 10
    // would not pass for "tovrel_targets_down 1\n".
    for (const std::string& line :
         {"tovrel_target_up" + labelsA + " 1\n", "tovrel_target_up" + labelsB + " 0\n",
          "tovrel_target_response_seconds" + labelsA + " 0.250\n",
          "tovrel_target_last_check_timestamp_seconds" + labelsB + " 1700000000\n",
          "tovrel_target_certificate_expiry_timestamp_seconds" + labelsA + " 1800000000\n",
          std::string("tovrel_targets_down 1\n"),
          std::string("tovrel_pass_duration_seconds 12.500\n"),
          std::string("tovrel_pass_end_timestamp_seconds 1700000100\n"),
          std::string("# TYPE tovrel_target_up gauge\n")})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    // The family name alone would be found because of the first target, so the search takes the
    // name together with the second target's labels.
    EXPECT_EQ(text.find("tovrel_target_response_seconds" + labelsB), std::string::npos)
        << "no time for a target that did not answer";
    EXPECT_EQ(text.find("tovrel_target_certificate_expiry_timestamp_seconds" + labelsB),
              std::string::npos);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
}

TEST(MetricsText, ATargetListedTwiceIsOneSeriesWithItsLastOutcome) {
    const std::string text =
        MetricsText({Target("TCP", "TCP | 22 | h", "h", "22", true, 3),
                     Target("TCP", "TCP | 22 | h", "h", "22", false, std::nullopt)},
                    {1700000100, 1});
    // The text stops at the blank before the value, so it finds the series whatever its outcome.
    const std::string series =
        "tovrel_target_up{kind=\"TCP\",target=\"TCP | 22 | h\",address=\"h\",port=\"22\"} ";
    ASSERT_NE(text.find(series + "0\n"), std::string::npos) << text;
    // The second search starts one past the first hit. The assertion above must come first:
    // without a hit, npos + 1 wraps to 0 and the search would start over from the beginning.
    EXPECT_EQ(text.find(series, text.find(series) + 1), std::string::npos) << text;
    EXPECT_NE(text.find("tovrel_targets_down 1\n"), std::string::npos);
}

// promtool reads the file as Prometheus would scrape it; only in the native tree.
TEST(MetricsText, PromtoolTakesTheFileWithHostileTargetLines) {
#ifdef _WIN32
    GTEST_SKIP() << "promtool is checked in the native tree";
#else
    const char* promtool = std::getenv("TOVREL_PROMTOOL");
    if (!promtool || !*promtool) GTEST_SKIP() << "no promtool (Debian's prometheus package)";
    CHistoryTestFolder folder;
    const std::string path = folder.File("tovrel.prom");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before promtool reads it.
    std::ofstream(path, std::ios::binary) << MetricsText(
        {Target("HTTP", "HTTP | 80 | \"quoted\" \\ back\nslash", "q\"", "80", true, 12),
         Target("HTTPS", u8"HTTPS　|　443ポート　|　例え.jp/パス", u8"例え.jp/パス", "443", false,
                std::nullopt, 1800000000),
         Target("PING", "PING | 192.0.2.9", "192.0.2.9", "", true, std::nullopt)},
        {1700000100, 3.25});
    // popen hands over standard output alone, so 2>&1 brings the error text into the same pipe.
    // The single quotes keep the path one word for the shell.
    const std::string command = std::string(promtool) + " check metrics < '" + path + "' 2>&1";
    FILE* run = ::popen(command.c_str(), "r");
    ASSERT_TRUE(run);
    std::string said;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, run)) said += buffer;
    // The loop above has read to the end of the output, so promtool cannot block on a full pipe
    // while pclose waits for it. A status of 0 means it exited normally with code 0.
    const int status = ::pclose(run);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "") << "promtool found fault with the file";
#endif
}

}  // namespace
