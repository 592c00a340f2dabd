// The options window's values for watching while nobody is at the desk, without a window.
#include "app/OptionSettings.h"

#include <gtest/gtest.h>

namespace {

// Spelled out as literals because the tests that run the real program write these same names
// straight into the profile, so a rename has to change both.
TEST(UnattendedOptions, StoredUnderOptions) {
    EXPECT_STREQ(kUnattendedOption.section, "Options");
    EXPECT_STREQ(kUnattendedOption.key, "Unattended");
    EXPECT_STREQ(kRecoveryNoticeOption.section, "Options");
    EXPECT_STREQ(kRecoveryNoticeOption.key, "RecoveryNotice");
    EXPECT_STREQ(kStatusAlertsOption.section, "Options");
    EXPECT_STREQ(kStatusAlertsOption.key, "StatusAlerts");
}

// Each refused text breaks one rule: a leading space is not trimmed, a scheme and a host are
// required, and port 99999 exceeds 65535.
TEST(UnattendedOptions, HeartbeatAddressIsEmptyOrOneTheHeartbeatCanFetch) {
    struct Case {
        const char* text;
        bool taken;
    } cases[] = {
        {"", true},
        {"http://127.0.0.1:8080/beat", true},
        {"https://hc.example.jp/ping/abc", true},
        {" http://h/", false},
        {"hc.example.jp/ping", false},
        {"http://", false},
        {"http://h:99999/", false},
        {"mailto:a@b", false},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> read = ReadHeartbeatUrl(c.text);
        EXPECT_EQ(read.has_value(), c.taken) << '"' << c.text << '"';
        // A wrongly refused case has no value to dereference; skipping it lets the remaining cases
        // still run.
        if (read) EXPECT_EQ(*read, c.text);
    }
}

}  // namespace
