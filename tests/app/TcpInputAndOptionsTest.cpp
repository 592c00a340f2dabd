// The add checks for TCP targets, the port the kind presets, and the options window's values:
// portable, without a window.
#include "app/ListEditing.h"
#include "app/OptionSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TcpInput, APortFrom1To65535InDigitsAndAHostWithoutAPath) {
    using P = TargetInputProblem;
    struct Case {
        const char* address;
        const char* port;
        P expected;
    } cases[] = {
        {"db01", "5432", P::None},
        {"192.0.2.7", "1", P::None},
        {"::1", "65535", P::None},
        {"tcp://db01/", "22", P::None},  // stored as "db01"
        {"", "22", P::NoAddress},        // the address is tested first, as for every kind
        {"db01", "", P::NoPort},         // no port preset, none typed
        {"db01", "0", P::BadPort},
        {"db01", "65536", P::BadPort},
        {"db01", "99999", P::BadPort},
        {"db01", "123456", P::BadPort},
        {"db01", " 22", P::BadPort},  // nothing is trimmed
        {"db01", "22x", P::BadPort},
        {"db01", "+22", P::BadPort},
        {"db01", "-1", P::BadPort},
        {"db01", "２２", P::BadPort},  // full-width digits
        {"db01", "00022", P::None},    // digits, 22
        {"db01/status", "22", P::TcpPath},
        {"http://db01/status/", "22", P::TcpPath},
        {"/db01", "22", P::TcpPath},
        {"tcp://", "22", P::NoAddress},  // nothing would be stored
        {"db01", "abc", P::BadPort},     // the port before the address's path
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckTargetInput(c.address, "TCP", c.port), c.expected)
            << '"' << c.address << "\" \"" << c.port << '"';
    }
    // HTTP and HTTPS take the same port rule; a path is theirs.
    EXPECT_EQ(CheckTargetInput("web01/status", "HTTP", "8080"), P::None);
    EXPECT_EQ(CheckTargetInput("tcp://", "HTTP", "80"), P::None);
    EXPECT_EQ(CheckTargetInput("db01", "tcp", ""), P::None) << "kinds compare exactly";
}

TEST(PortInput, HttpAndHttpsRefuseAPortThatCanNeverBeChecked) {
    using P = TargetInputProblem;
    struct Case {
        const char* port;
        P expected;
    } cases[] = {
        {"80", P::None},     {"1", P::None},         {"65535", P::None},
        {"00443", P::None},  {"808080", P::BadPort}, {"65536", P::BadPort},
        {"0", P::BadPort},   {"abc", P::BadPort},    {" 80", P::BadPort},
        {"-80", P::BadPort}, {"８０", P::BadPort},   {"99999999999", P::BadPort},
    };
    for (const char* kind : {"HTTP", "HTTPS"})
        for (const Case& c : cases)
            EXPECT_EQ(CheckTargetInput("web01/status", kind, c.port), c.expected)
                << kind << " \"" << c.port << '"';
    // PING takes no port, whatever the field holds.
    EXPECT_EQ(CheckTargetInput("web01", "PING", "808080"), P::None);
}

TEST(PortInput, ListedLinesWithAPortThatCanNeverBeCheckedAreNamed) {
    const std::vector<std::string> lines = {
        "HTTP　|　808080ポート　|　127.0.0.1", "HTTP　|　80ポート　|　web01",
        "HTTPS　|　0ポート　|　web02",         "TCP　|　65536ポート　|　db01",
        "TCP　|　22ポート　|　db01",           "PING　|　host01",
        "SMTP　|　99999ポート　|　mail01",  // a kind of another version: not ours to judge
    };
    const std::vector<std::string> bad = {lines[0], lines[2], lines[3]};
    EXPECT_EQ(LinesWithBadPort(lines), bad);
    EXPECT_TRUE(LinesWithBadPort({lines[1], lines[4], lines[5]}).empty());
    EXPECT_EQ(BadPortLinesMessage({}), "");
    const std::string message = BadPortLinesMessage(bad);
    EXPECT_EQ(message,
              "次の項目はポートが1から65535までの数字でないため、監視できません。\n"
              "削除してから、正しいポートで追加し直してください。\n"
              "\nHTTP　|　808080ポート　|　127.0.0.1"
              "\nHTTPS　|　0ポート　|　web02"
              "\nTCP　|　65536ポート　|　db01");
    // Many of them: ten named, the rest counted, so that the box stays on the screen.
    const std::vector<std::string> many(13, lines[0]);
    const std::string long_message = BadPortLinesMessage(many);
    EXPECT_NE(long_message.find("\nほか3件"), std::string::npos) << long_message;
    size_t named = 0;
    for (size_t at = long_message.find(lines[0]); at != std::string::npos;
         at = long_message.find(lines[0], at + 1))
        ++named;
    EXPECT_EQ(named, 10u);
}

TEST(TcpInput, RefusalsHaveTheirMessages) {
    EXPECT_EQ(TargetInputMessage(TargetInputProblem::BadPort),
              "ポートは、1から65535までの数字で入力してください。");
    EXPECT_EQ(TargetInputMessage(TargetInputProblem::TcpPath),
              "TCPの項目のURLには、「/」を入れられません。\n"
              "ホスト名かIPアドレスだけを入力してください。");
    EXPECT_EQ(TargetInputMessage(TargetInputProblem::NoPort), "ポートが入力されていません。");
}

TEST(TcpInput, TheKindPresetsNoPort) {
    EXPECT_EQ(DefaultPortForKind("TCP"), "");
    EXPECT_EQ(DefaultPortForKind("HTTP"), "80");
    EXPECT_EQ(DefaultPortForKind("HTTPS"), "443");
    EXPECT_EQ(DefaultPortForKind("PING"), "80");
}

TEST(OptionNumbers, CertWarnDaysIsStoredUnderOptionsFrom0To365) {
    EXPECT_STREQ(kCertWarnDaysOption.section, "Options");
    EXPECT_STREQ(kCertWarnDaysOption.key, "CertWarnDays");
    EXPECT_EQ(kCertWarnDaysOption.defaultValue, 0u);
    EXPECT_EQ(std::string(kCertWarnDaysOption.refusal),
              "証明書の期限を知らせる日数は、0から365までの数字で入力してください。");
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    } cases[] = {
        {"0", 0u},          {"30", 30u},  {"365", 365u},       {"007", 7u}, {"366", {}},
        {"", {}},           {" 30", {}},  {"30 ", {}},         {"-1", {}},  {"+3", {}},
        {"3x", {}},         {"３０", {}}, {"99999999999", {}},  // past 32 bits
        {"4294967326", {}},                                     // wraps to 30 in 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadOptionNumber(c.text, kCertWarnDaysOption), c.value) << '"' << c.text << '"';
}

}  // namespace
