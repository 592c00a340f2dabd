// The code page 932 walk, the target line in both directions and address normalisation.
#include "text/Cp932.h"
#include "monitor/TargetLine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bytes of "ポ", "ー", "ト" and the ideographic space, spelt out so that the tests do not
// lean on the literals they check.
const std::string kPo = "\x83\x7C";
const std::string kSeparatorBytes = "\x81\x40\x7C\x81\x40";
const std::string kPortSuffixBytes = "\x83\x7C\x81\x5B\x83\x67" + kSeparatorBytes;

TEST(Cp932Test, LeadBytesAreThoseOfCodePage932) {
    for (int byte = 0; byte < 256; ++byte) {
        const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        EXPECT_EQ(IsCp932LeadByte(static_cast<unsigned char>(byte)), lead) << byte;
    }
}

TEST(Cp932Test, FindStepsOverDoubleByteCharacters) {
    struct Case {
        std::string text, what;
        size_t from, expected;
    } cases[] = {
        {"\x83\x7C|", "|", 0, 2},  // the bar inside "ポ" is no bar
        {"\x83\x7C", "|", 0, std::string::npos},
        {"a\x83\x7C\x83\x7C", kPo, 0, 1},
        {"\x82\x83\x7C", kPo, 0, std::string::npos},  // 0x83 0x7C straddles two characters
        {"ab|cd|", "|", 3, 5},
        {"ab|", "|", 3, std::string::npos},
        {"abc", "|", 10, std::string::npos},   // past the end
        {"a\x83", "|", 0, std::string::npos},  // a lone lead byte at the end
        {"\x83", "\x83", 0, 0},
        {"x://y", "://", 0, 1},
        {"", "|", 0, std::string::npos},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindCp932(c.text, c.what, c.from), c.expected) << c.text << " from " << c.from;
    }
}

TEST(TargetLineTest, LiteralsAreTheCodePage932Bytes) {
    EXPECT_EQ(std::string(kFieldSeparator), kSeparatorBytes);
    EXPECT_EQ(std::string(kPortSuffix), kPortSuffixBytes);
    EXPECT_EQ(std::string(kPortSuffix).size(), 11u);
    EXPECT_EQ(std::string("ポート　|　"), kPortSuffixBytes);  // the source's literals agree
}

TEST(TargetLineTest, NormaliseDropsTheSchemeAndOneTrailingSlash) {
    struct Case {
        std::string typed, stored;
    } cases[] = {
        {"http://web01/", "web01"},
        {"https://web01.example.jp/status/", "web01.example.jp/status"},
        {"ftp://host", "host"},     // whatever the scheme
        {"web01//", "web01/"},      // only one slash goes
        {"://web01/", "://web01"},  // "://" at position 0 stays
        {"web01/a://b/c", "b/c"},   // "://" inside the path counts too
        {"http://", ""},
        {"http:///", ""},        // scheme, then the one slash
        {"a://b://c", "b://c"},  // only the first "://"
        {"Web 01", "Web 01"},    // case and blanks as typed
        {"", ""},
        {"/", ""},
        {"\x83\x7C://\x83\x5C/", "\x83\x5C"},  // "ポ://ソ/": double-byte text around it
    };
    for (const Case& c : cases) EXPECT_EQ(NormaliseTargetAddress(c.typed), c.stored) << c.typed;
}

TEST(TargetLineTest, BuildPutsTheFieldsBetweenTheSeparators) {
    EXPECT_EQ(BuildTargetLine("HTTP", "80", "web01"),
              "HTTP" + kSeparatorBytes + "80" + kPortSuffixBytes + "web01");
    EXPECT_EQ(BuildTargetLine("HTTPS", "443", "web02/a"),
              "HTTPS" + kSeparatorBytes + "443" + kPortSuffixBytes + "web02/a");
    EXPECT_EQ(BuildTargetLine("PING", "80", "192.0.2.1"), "PING" + kSeparatorBytes + "192.0.2.1");
    // An address made only of a scheme ends the line with the separator.
    EXPECT_EQ(BuildTargetLine("HTTP", "80", NormaliseTargetAddress("http://")),
              "HTTP" + kSeparatorBytes + "80" + kPortSuffixBytes);
}

TEST(TargetLineTest, SplitFollowsTheReadingRule) {
    struct Case {
        std::string line, kind, port, address;
    } cases[] = {
        {"HTTP　|　80ポート　|　web01/status/check", "HTTP", "80", "web01/status/check"},
        {"HTTPS　|　443ポート　|　web02", "HTTPS", "443", "web02"},
        {"PING　|　192.0.2.1", "PING", "", "192.0.2.1"},
        {"no bar at all", "", "", ""},
        {"", "", "", ""},
        // The address may hold the bar and "ポ" itself: every search stops at its first match.
        {"HTTP　|　80ポート　|　a|b\x83\x7C"
         "c",
         "HTTP", "80",
         "a|b\x83\x7C"
         "c"},
        {"PING　|　ポ|x", "PING", "", "ポ|x"},
        {"HTTP　|　ポート　|　web", "HTTP", "", "web"},        // empty port text
        {"HTTP　|　8x0ポート　|　web", "HTTP", "8x0", "web"},  // port as typed
        {"HTTP　|　80ポート　|　", "HTTP", "80", ""},
        {"PING　|　", "PING", "", ""},
        // Unknown kinds, case included: the kind comes back, the rest stays empty.
        {"http　|　80ポート　|　web", "http", "", ""},
        {"FTP　|　21ポート　|　web", "FTP", "", ""},
        // A bar too close to the start leaves no kind.
        {"|　80ポート　|　web", "", "", ""},
        {"H|x", "", "", ""},
        // Without "ポ" the rest is the port text; without the second bar there is no address.
        {"HTTP　|　80", "HTTP", "80", ""},
        {"HTTP　|　80ポ", "HTTP", "80", ""},
        // A kind written in double-byte text whose trail byte is the bar.
        {"ポ　|　x", "ポ", "", ""},
    };
    for (const Case& c : cases) {
        const TargetParts parts = SplitTargetLine(c.line);
        EXPECT_EQ(parts.kind, c.kind) << c.line;
        EXPECT_EQ(parts.port, c.port) << c.line;
        EXPECT_EQ(parts.address, c.address) << c.line;
    }
}

TEST(TargetLineTest, SplitGivesBackWhatBuildJoined) {
    const char* kinds[] = {"HTTP", "HTTPS", "PING"};
    const char* addresses[] = {"web01",     "web01/status/check", "a|b", "ポ|ポ", "ソ\\x",
                               "192.0.2.5", "host/ポート　|　x"};
    for (const char* kind : kinds) {
        for (const char* address : addresses) {
            const TargetParts parts = SplitTargetLine(BuildTargetLine(kind, "8080", address));
            EXPECT_EQ(parts.kind, kind);
            EXPECT_EQ(parts.address, address) << kind;
            EXPECT_EQ(parts.port, std::string(kind) == "PING" ? "" : "8080");
        }
    }
}

TEST(TargetLineTest, SplitSurvivesBrokenBytes) {
    // Lone lead bytes, bars and ideographic spaces cut in half: nothing may read past the end.
    const std::string pieces[] = {"\x81",     "\x83", "|",    "\x40", "HTTP", "PING",
                                  "\x7C\x81", kPo,    "\xFC", "\x7F", " "};
    std::string line;
    for (int i = 0; i < 2000; ++i) {
        line += pieces[(i * 7 + i / 3) % 11];
        const TargetParts parts = SplitTargetLine(line);
        EXPECT_LE(parts.kind.size() + parts.port.size() + parts.address.size(), line.size());
    }
}

}  // namespace
