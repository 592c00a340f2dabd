#pragma once
// The failure mail as a test finds it at a server: the message with its standard headers in
// their place, the two whose values change from mail to mail (Date, Message-ID) matched by
// their form, and messages written out for Python's email package
// (tests/mail/check_mail_messages.py, which reads them as a mail client would). Each message
// NAME.eml goes with NAME.json, what a reader must find in it; index.txt, written last, names
// every message, so that a run that wrote nothing cannot pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace mailform {

// What a well-formed Date or Message-ID line stands as in an expected message.
constexpr char kDateLine[] = "Date: (date)";
constexpr char kMessageIdLine[] = "Message-ID: (identifier)";

// `bytes` with every well-formed Date and Message-ID line given as the lines above; one of
// another form stays as it is, so that a comparison shows it.
inline std::string WithVaryingHeadersMasked(const std::string& bytes) {
    static const std::regex kDate(
        "Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] "
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} "
        "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [+-][0-9]{4}");
    static const std::regex kMessageId(
        "Message-ID: <[0-9a-f]{1,16}\\.[0-9a-f]{16}@"
        "[-A-Za-z0-9!#$%&'*+/=?^_`{|}~]+(\\.[-A-Za-z0-9!#$%&'*+/=?^_`{|}~]+)*>");
    std::string masked;
    for (size_t begin = 0; begin < bytes.size();) {
        const size_t found = bytes.find("\r\n", begin);
        const size_t end = found == std::string::npos ? bytes.size() : found;
        const std::string text = bytes.substr(begin, end - begin);
        if (std::regex_match(text, kDate)) {
            masked += kDateLine;
        } else if (std::regex_match(text, kMessageId)) {
            masked += kMessageIdLine;
        } else {
            masked += text;
        }
        if (found == std::string::npos) break;
        masked += "\r\n";
        begin = found + 2;
    }
    return masked;
}

// The failure mail as the server stores it, its varying headers masked: the three lines it
// has always had, the standard headers, the empty line and `body` (CR LF ended lines).
inline std::string FailureMail(const std::string& sender, const std::string& recipient,
                               const std::string& charset, const std::string& body,
                               const std::string& transferEncoding = "7bit") {
    return "From:<" + sender + ">\r\nTo:<" + recipient + ">\r\nSubject:ServerService\r\n" +
           kDateLine + "\r\n" + kMessageIdLine +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=" + charset +
           "\r\nContent-Transfer-Encoding: " + transferEncoding + "\r\n\r\n" + body;
}

// The failure's time line right after `head` in `masked`, "2026/12/24 20:31:05" and its
// CR LF, checked to lie between `notBefore` and `notAfter` (the same form, whose order is the
// order of time). Empty, with a failure, when `head` is not there.
inline std::string FailureTimeAfter(const std::string& masked, const std::string& head,
                                    const std::string& notBefore, const std::string& notAfter) {
    const size_t at = masked.find(head);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no such failure mail in\n" << masked;
        return std::string();
    }
    const std::string time = masked.substr(at + head.size(), notBefore.size());
    EXPECT_TRUE(std::regex_match(time, std::regex("[0-9]{4}/[0-9]{2}/[0-9]{2} "
                                                  "[0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << masked;
    EXPECT_EQ(masked.compare(at + head.size() + time.size(), 2, "\r\n"), 0) << masked;
    EXPECT_LE(notBefore, time) << masked;
    EXPECT_LE(time, notAfter) << masked;
    return time;
}

// What a reader must find in one message.
struct CMailCheck {
    std::string sender;
    std::string recipient;
    std::string charset;  // as Python names it: "us-ascii", "iso-2022-jp", "utf-8"
    std::string transferEncoding;
    std::string content;  // UTF-8, "\n" after each line; unused when cp932 is given
    std::string date;     // ISO 8601 with its offset, or "now" (within minutes of the check)
    std::string host;     // the identifier's right-hand side
    std::string cp932;    // the body lines as code page 932 bytes, CR LF ended, or empty
    bool stored = false;  // as a server stores it (dots undoubled), not as the session sent it
};

// The folder named by `variable` in the environment (relative to the test's working folder),
// emptied.
inline std::string FreshMessageFolder(const char* variable, const char* fallback) {
    const char* given = std::getenv(variable);
    const std::string folder = given && *given ? given : fallback;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::string JsonString(const std::string& utf8) {
    std::string quoted = "\"";
    for (char c : utf8) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

inline std::string HexBytes(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0x0F];
    }
    return hex;
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    ASSERT_TRUE(file) << path;
}

// NAME.eml with `message` as it is, and NAME.json with `check`.
inline void WriteMailForPython(const std::string& folder, const std::string& name,
                               const std::string& message, const CMailCheck& check) {
    const std::string expect =
        "{\"charset\": " + JsonString(check.charset) +
        ", \"cte\": " + JsonString(check.transferEncoding) +
        ", \"content\": " + JsonString(check.content) + ", \"date\": " + JsonString(check.date) +
        ", \"host\": " + JsonString(check.host) + ", \"from\": " + JsonString(check.sender) +
        ", \"to\": " + JsonString(check.recipient) +
        ", \"cp932\": " + JsonString(HexBytes(check.cp932)) +
        ", \"stored\": " + (check.stored ? "true" : "false") + "}\n";
    WriteWholeFile(folder + "/" + name + ".eml", message);
    WriteWholeFile(folder + "/" + name + ".json", expect);
}

// index.txt: every message written, one name a line. Written last.
inline void WriteMailIndex(const std::string& folder, const std::vector<std::string>& names) {
    std::string index;
    for (const std::string& name : names) index += name + "\n";
    WriteWholeFile(folder + "/index.txt", index);
}

}  // namespace mailform
