// The readable mail: its subject as RFC 2047 encoded-words, folded within the lines' bounds,
// and the whole message with the header lines in their usual form. Python's email package
// decodes the subjects of real mails in readable_mail_parse_test.
#include "mail/EncodedWord.h"
#include "mail/SmtpMessage.h"
#include "tests/mail/TinyCp932Table.h"
#include "tests/support/ReadableMailForm.h"
#include "text/Iso2022Jp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using ::testing::ElementsAreArray;

namespace {

// Gathers six bits for each character and gives out a byte whenever eight or more are there. For
// "dQ==", d is 29 and Q is 16: 29 * 64 + 16 = 1872 with 12 bits held, and 1872 >> 4 = 117, which
// is "u". It stops at the first "=". A foreign character fails the test and returns what was
// decoded up to there.
std::string DecodeBase64(const std::string& text) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0, value = 0;
    for (char c : text) {
        if (c == '=') break;
        const size_t at = kAlphabet.find(c);
        if (at == std::string::npos) {
            ADD_FAILURE() << "not base64: " << text;
            return bytes;
        }
        // Bits already given out are not cleared. They move up and off the end of the unsigned
        // value, and the mask below keeps them out of the next byte.
        value = value << 6 | static_cast<unsigned>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>(value >> bits & 0xFF);
        }
    }
    return bytes;
}

struct CWord {
    std::string charset;
    std::string bytes;  // decoded
};

// The encoded-words of the field's lines, each checked for its form and bounds.
std::vector<CWord> Words(const std::vector<std::string>& lines, const std::string& head) {
    // Matched against the whole rest of a line, so a second word or any text after the "?=" fails.
    // The groups are the character set and the base64 text.
    static const std::regex kWord("=\\?(ISO-2022-JP|UTF-8)\\?B\\?([A-Za-z0-9+/]+=*)\\?=");
    std::vector<CWord> words;
    for (size_t n = 0; n < lines.size(); ++n) {
        EXPECT_LE(lines[n].size(), kMaxEncodedLine) << lines[n];
        // The first line starts with the field's name and each further one with a single blank,
        // the mark of a folded header. This lead counts towards the line's bound but not the
        // word's.
        const std::string lead = n == 0 ? head : " ";
        EXPECT_EQ(lines[n].compare(0, lead.size(), lead), 0) << lines[n];
        const std::string word = lines[n].substr(lead.size());
        EXPECT_LE(word.size(), kMaxEncodedWord) << word;
        std::smatch match;
        // A bad word is reported and left out, and the remaining lines are still checked.
        if (!std::regex_match(word, match, kWord)) {
            ADD_FAILURE() << "not one encoded-word: " << word;
            continue;
        }
        words.push_back({match[1], DecodeBase64(match[2])});
    }
    return words;
}

// Removes the three-byte switches into and out of JIS X 0208. Each word carries its own pair, so
// the joined words equal a single conversion of the whole text only once the switches are gone
// from both.
std::string WithoutEscapes(std::string text) {
    for (const char* escape : {"\x1B$B", "\x1B(B"})
        for (size_t at; (at = text.find(escape)) != std::string::npos;) text.erase(at, 3);
    return text;
}

// Each ISO-2022-JP word begins and ends in ASCII: it decodes on its own.
void ExpectSelfContained(const CWord& word) {
    // The last switch into JIS X 0208 must have a switch back to ASCII after it. A word without
    // any such switch is plain ASCII and passes.
    const size_t jis = word.bytes.rfind("\x1B$B");
    if (jis == std::string::npos) return;
    const size_t ascii = word.bytes.rfind("\x1B(B");
    EXPECT_TRUE(ascii != std::string::npos && ascii > jis) << "a word that ends inside JIS X 0208";
}

// The code page 932 bytes of a readable subject: 【停止】HTTP 127.0.0.1/down
const std::string kSubject = "【停止】HTTP 127.0.0.1/down";

}  // namespace

TEST(EncodedHeaderLines, ShortAsciiGoesAsItIs) {
    EXPECT_THAT(EncodedHeaderLines("Subject", "Server down", nullptr),
                ElementsAreArray({"Subject: Server down"}));
    // Control bytes are blanks; a value that looks encoded is encoded.
    EXPECT_THAT(EncodedHeaderLines("Subject", "a\tb\x7F", nullptr),
                ElementsAreArray({"Subject: a b "}));
    // Short and plain ASCII, but left as it is a mail reader could take it for an encoded-word. It
    // has to come back unchanged after decoding.
    const std::vector<std::string> looks = EncodedHeaderLines("Subject", "=?x?=", nullptr);
    const std::vector<CWord> words = Words(looks, "Subject: ");
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].bytes, "=?x?=");
}

TEST(EncodedHeaderLines, JapaneseGoesAsIso2022JpWordsThatEachDecodeOnTheirOwn) {
    struct Case {
        std::string value;
        size_t words;  // at least
    };
    std::string longAddress = "【停止】HTTPS ";
    // Forty names make the value far too long for one word, so the splitting is tried at many
    // different places.
    for (int i = 0; i < 40; ++i) longAddress += "監視先" + std::to_string(i) + ".example.jp/";
    const Case cases[] = {
        {kSubject, 1},
        {"【監視停止】Tovrelの監視が止まっていました", 1},
        {longAddress, 10},
        // Every word a double-byte character: none is split, however the room falls.
        {std::string(60, 'a') + "あいうえおかきくけこさしすせそ", 2},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = EncodedHeaderLines("Subject", c.value, nullptr);
        const std::vector<CWord> words = Words(lines, "Subject: ");
        ASSERT_GE(words.size(), c.words) << c.value;
        std::string joined;
        for (const CWord& word : words) {
            EXPECT_EQ(word.charset, "ISO-2022-JP");
            ExpectSelfContained(word);
            joined += WithoutEscapes(word.bytes);
        }
        // Compared without switches on both sides, this shows that no character was lost, doubled
        // or cut where one word ends and the next begins.
        EXPECT_EQ(joined, WithoutEscapes(Iso2022JpFromCp932(c.value))) << c.value;
    }
}

TEST(EncodedHeaderLines, WhatJisX0208CannotCarryGoesAsUtf8WordsOfWholeCharacters) {
    // ①, ｱ, 髙: no form in ISO-2022-JP; with the conversion the subject is UTF-8.
    std::string value = "【停止】";
    // Five bytes for three characters: 87 40, then the single byte B1, then FB FC. The mix of
    // lengths moves the places where a word may end.
    for (int i = 0; i < 30; ++i) value += "\x87\x40\xB1\xFB\xFC";
    // A separate value, because the conversion used here knows only these few characters. In UTF-8
    // each of the six takes 3 bytes, so 30 rounds make 540 bytes, enough for several words.
    std::string tinyValue;  // what the tiny table knows: ① ｱ 髙 テスト
    for (int i = 0; i < 30; ++i) tinyValue += "\x87\x40\xB1\xFB\xFC\x83\x65\x83\x58\x83\x67";
    std::string utf8;
    ASSERT_TRUE(TinyUtf8FromCp932(tinyValue, utf8));
    const std::vector<CWord> words =
        Words(EncodedHeaderLines("Subject", tinyValue, TinyUtf8FromCp932), "Subject: ");
    ASSERT_GE(words.size(), 3u);
    std::string joined;
    for (const CWord& word : words) {
        EXPECT_EQ(word.charset, "UTF-8");
        ASSERT_FALSE(word.bytes.empty());
        // In UTF-8 a byte of the form 10xxxxxx continues a character. ① is E2 91 A0: a word
        // starting with E2 passes, since E2 & C0 is C0, and one starting with 91 gives 80 and
        // fails.
        EXPECT_NE(static_cast<unsigned char>(word.bytes[0]) & 0xC0, 0x80u)
            << "a word that starts inside a character";
        joined += word.bytes;
    }
    EXPECT_EQ(joined, utf8);

    // Without the conversion (or when it fails) it stays ISO-2022-JP, the geta in place of
    // what has no form.
    const std::vector<CWord> geta =
        Words(EncodedHeaderLines("Subject", value, nullptr), "Subject: ");
    std::string jis;
    for (const CWord& word : geta) {
        EXPECT_EQ(word.charset, "ISO-2022-JP");
        jis += WithoutEscapes(word.bytes);
    }
    EXPECT_EQ(jis, WithoutEscapes(Iso2022JpFromCp932(value)));
    // 22 2E is the geta mark in JIS X 0208. The equality above would also hold if both sides
    // simply dropped the characters, so its presence is checked separately.
    EXPECT_NE(jis.find("\x22\x2E"), std::string::npos);
}

// Holds the date, the id and the host name fixed, so the Date and Message-ID lines can be compared
// as exact text. A test fills in mail first and then calls Lines.
class ReadableMessageLines : public ::testing::Test {
protected:
    ReadableMessageLines() {
        // The last number is the offset from UTC in minutes: 540 / 60 = 9 hours, written as +0900.
        stamp.date = {2027, 1, 3, 9, 5, 7, 540};
        // Written in hex without leading zeros, while the random part below keeps its own and
        // fills 16 digits.
        stamp.idTime = 0x1dd73a1b2c3d4e5;
        stamp.idRandom = 0x0123456789abcdef;
        stamp.localHost = "testhost";
    }
    std::vector<CMessageLine> Lines() const {
        return ReadableMessage("alert@example.jp", "ops@example.jp", mail, stamp, nullptr).lines;
    }
    CReadableMail mail;
    CMailStamp stamp;
};

TEST_F(ReadableMessageLines, HeadersInTheirUsualFormTheSubjectEncodedAndTheBodyAfter) {
    mail.subject = kSubject;
    mail.bodyLines = {"Server Stop(127.0.0.1/down)", "対象：HTTP　|　80ポート　|　127.0.0.1/down",
                      "原因：時間内に応答がありませんでした（タイムアウト）"};
    const std::vector<CMessageLine> lines = Lines();
    std::vector<std::string> texts;
    for (const CMessageLine& line : lines) texts.push_back(line.text);
    // Eight header lines, the empty line and three body lines. The checks below go by position, so
    // they rely on the subject fitting on one line.
    ASSERT_EQ(texts.size(), 12u);
    EXPECT_EQ(texts[0], "From: <alert@example.jp>");
    EXPECT_EQ(texts[1], "To: <ops@example.jp>");
    const std::vector<CWord> words = Words({texts[2]}, "Subject: ");
    ASSERT_EQ(words.size(), 1u);
    // There is a single word, so its bytes can be compared with the switches left in.
    EXPECT_EQ(words[0].bytes, Iso2022JpFromCp932(kSubject));
    EXPECT_THAT(std::vector<std::string>(texts.begin() + 3, texts.end()),
                ElementsAreArray(std::vector<std::string>{
                    "Date: Sun, 03 Jan 2027 09:05:07 +0900",
                    "Message-ID: <1dd73a1b2c3d4e5.0123456789abcdef@testhost>",
                    "MIME-Version: 1.0",
                    "Content-Type: text/plain; charset=ISO-2022-JP",
                    "Content-Transfer-Encoding: 7bit",
                    "",
                    "Server Stop(127.0.0.1/down)",
                    Iso2022JpFromCp932(mail.bodyLines[1]),
                    Iso2022JpFromCp932(mail.bodyLines[2]),
                }));
    // The pauses stand where the failure mail has them: before From, To, the subject's first
    // line and the empty line.
    std::vector<size_t> paused;
    // Index 8 is the empty line, as the eight header lines take 0 to 7.
    for (size_t n = 0; n < lines.size(); ++n)
        if (lines[n].pauseBefore) paused.push_back(n);
    EXPECT_THAT(paused, ElementsAreArray({0u, 1u, 2u, 8u}));
}

TEST_F(ReadableMessageLines, ALongSubjectIsFoldedAndEveryLineKeepsItsBounds) {
    mail.subject = "【停止】HTTP ";
    for (int i = 0; i < 30; ++i) mail.subject += "長い名前のサーバー" + std::to_string(i);
    // A target line longer than a line may be: cut at a character, and the body in base64.
    std::string longLine = "対象：";
    while (longLine.size() < 1100) longLine += "あ";
    mail.bodyLines = {"Server Stop(x)", longLine};
    const std::vector<CMessageLine> lines = Lines();
    size_t subjectLines = 0;
    bool inHeaders = true;
    for (const CMessageLine& line : lines) {
        // The first empty line ends the headers, and from there on the wider bound of the body
        // applies.
        if (line.text.empty()) inHeaders = false;
        EXPECT_LE(line.text.size(), inHeaders ? 78u : kMaxMessageLine) << line.text;
        EXPECT_EQ(line.text.find_first_of("\r\n"), std::string::npos);
        // Inside the headers the text is not empty, so its first character can be read. A leading
        // blank marks a folded line, and only the line with the field's name may have a pause
        // before it.
        if (inHeaders && (line.text.rfind("Subject: ", 0) == 0 || line.text[0] == ' ')) {
            ++subjectLines;
            EXPECT_EQ(line.pauseBefore, line.text[0] != ' ');
        }
    }
    EXPECT_GE(subjectLines, 5u);
    EXPECT_THAT(lines, ::testing::Contains(::testing::Field(&CMessageLine::text,
                                                            "Content-Transfer-Encoding: base64")));
}

// Readable mails for Python's email package (readable_mail_portable_parse_test): a subject in
// one word, one folded over many lines, and one in UTF-8.
TEST(ReadableMessageFiles, WritesReadableMailsForPython) {
    const std::string folder =
        mailform::FreshMessageFolder("TOVREL_READABLE_MAILS", "mail-messages/readable-portable");
    CMailStamp stamp;
    // The time line in the first case's body repeats this date as text, so the two have to be
    // changed together.
    stamp.date = {2027, 1, 3, 9, 5, 7, 540};
    stamp.idTime = 0x1dd73a1b2c3d4e5;
    stamp.idRandom = 0x0123456789abcdef;
    stamp.localHost = "testhost";
    struct Case {
        const char* name;
        CReadableMail mail;
        // What the reader should get back after decoding, whereas mail above holds the same text
        // in code page 932.
        std::string subject;  // UTF-8
        std::vector<std::string> body;
    };
    std::string longSubject = "【停止】HTTP ";
    // Built in step with longSubject. The loop must add the same text to both, or the folded case
    // is compared with the wrong subject.
    std::string longUtf8 = u8"【停止】HTTP ";
    for (int i = 0; i < 12; ++i) {
        longSubject += "長い名前のサーバー" + std::to_string(i) + ".example.jp/";
        longUtf8 += u8"長い名前のサーバー" + std::to_string(i) + ".example.jp/";
    }
    const Case cases[] = {
        {"short",
         {kSubject,
          {"Server Stop(127.0.0.1/down)", "対象：HTTP　|　80ポート　|　127.0.0.1/down",
           "時刻：2027/01/03 09:05:07", "原因：時間内に応答がありませんでした（タイムアウト）"}},
         u8"【停止】HTTP 127.0.0.1/down",
         {u8"Server Stop(127.0.0.1/down)", u8"対象：HTTP　|　80ポート　|　127.0.0.1/down",
          mailform::kReadableTimeLine, u8"原因：時間内に応答がありませんでした（タイムアウト）"}},
        {"folded", {longSubject, {"Server Stop(x)"}}, longUtf8, {u8"Server Stop(x)"}},
        {"trial",
         {"【テスト】Tovrel テスト送信", {"これはTovrelのテスト送信です。"}},
         u8"【テスト】Tovrel テスト送信",
         {u8"これはTovrelのテスト送信です。"}},
        {"utf8",
         {"\x87\x40\xB1\xFB\xFC"
          "テスト",
          {"Server Stop(\x87\x40)", "テスト"}},
         u8"①ｱ髙テスト",
         {u8"Server Stop(①)", u8"テスト"}},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        // The message as it goes over the wire after DATA: a line starting with a dot gets a
        // second one, and each line ends in CRLF. The pauses play no part in the file.
        std::string message;
        for (const CMessageLine& line :
             ReadableMessage("alert@example.jp", "ops@example.jp", c.mail, stamp, TinyUtf8FromCp932)
                 .lines)
            message += DotStuffed(line.text) + "\r\n";
        // A fatal failure inside the helper would only leave the helper. The macro ends this test
        // as well, before the name is added to the list.
        ASSERT_NO_FATAL_FAILURE(
            mailform::WriteReadableMailForPython(folder, c.name, message, "alert@example.jp",
                                                 "ops@example.jp", c.subject, c.body, false));
        names.push_back(c.name);
    }
    // Written last, so the index names only messages whose files were written without a fatal
    // failure.
    mailform::WriteMailIndex(folder, names);
}
