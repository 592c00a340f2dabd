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
        {"db01", "0", P::BadTcpPort},
        {"db01", "65536", P::BadTcpPort},
        {"db01", "99999", P::BadTcpPort},
        {"db01", "123456", P::BadTcpPort},
        {"db01", " 22", P::BadTcpPort},  // nothing is trimmed
        {"db01", "22x", P::BadTcpPort},
        {"db01", "+22", P::BadTcpPort},
        {"db01", "-1", P::BadTcpPort},
        {"db01", "２２", P::BadTcpPort},  // full-width digits
        {"db01", "00022", P::None},       // digits, 22
        {"db01/status", "22", P::TcpPath},
        {"http://db01/status/", "22", P::TcpPath},
        {"/db01", "22", P::TcpPath},
        {"tcp://", "22", P::NoAddress},  // nothing would be stored
        {"db01", "abc", P::BadTcpPort},  // the port before the address's path
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckTargetInput(c.address, "TCP", c.port), c.expected)
            << '"' << c.address << "\" \"" << c.port << '"';
    }
    // The other kinds keep their rules: an HTTP port is taken as typed, a path is theirs.
    EXPECT_EQ(CheckTargetInput("web01/status", "HTTP", "0"), P::None);
    EXPECT_EQ(CheckTargetInput("web01", "HTTPS", "abc"), P::None);
    EXPECT_EQ(CheckTargetInput("tcp://", "HTTP", "80"), P::None);
    EXPECT_EQ(CheckTargetInput("db01", "tcp", ""), P::None) << "kinds compare exactly";
}

TEST(TcpInput, RefusalsHaveTheirMessages) {
    EXPECT_EQ(TargetInputMessage(TargetInputProblem::BadTcpPort),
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
