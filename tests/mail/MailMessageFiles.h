#pragma once
// Built messages written to a folder for mail_message_parse_test, which reads them with
// Python's email package. Each message holds the lines exactly as the server gets them
// between DATA and "." (CR LF ended, dots doubled), with what a reader must find beside it
// (tests/support/FailureMailForm.h).
#include "mail/SmtpMessage.h"
#include "tests/support/FailureMailForm.h"
#include "text/Iso2022Jp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

constexpr char kFileSender[] = "alert@example.jp";
constexpr char kFileRecipient[] = "ops@example.jp";

struct CMessageFile {
    std::string name;
    std::vector<std::string> bodyLines;  // code page 932
    CMailStamp stamp;
    Cp932ToUtf8 toUtf8;
    const char* charset;
    const char* transferEncoding;
    std::string content;     // UTF-8, "\n" after each line; empty when cp932Body says it
    std::string date;        // ISO 8601 with its offset, or "now" (within minutes of the check)
    std::string host;        // the identifier's right-hand side
    bool cp932Body = false;  // the content is the body lines as code page 932 decodes them
};

inline void WriteMessageFiles(const std::string& folder, const std::vector<CMessageFile>& files) {
    std::vector<std::string> names;
    for (const CMessageFile& file : files) {
        std::string message;
        for (const CMessageLine& line :
             FailureMessage(kFileSender, kFileRecipient, file.bodyLines, file.stamp, file.toUtf8)
                 .lines)
            message += DotStuffed(line.text) + "\r\n";
        mailform::CMailCheck check;
        check.sender = kFileSender;
        check.recipient = kFileRecipient;
        check.charset = file.charset;
        check.transferEncoding = file.transferEncoding;
        check.content = file.content;
        check.date = file.date;
        check.host = file.host;
        if (file.cp932Body)
            for (const std::string& line : file.bodyLines) check.cp932 += line + "\r\n";
        ASSERT_NO_FATAL_FAILURE(mailform::WriteMailForPython(folder, file.name, message, check));
        names.push_back(file.name);
    }
    mailform::WriteMailIndex(folder, names);
}

// Every double-byte code of code page 932 with its form and JIS X 0208 code, one a line:
// "8140 S 2121", "8160 A 2141", "8740 N". The check compares them with Python's codecs.
inline void WriteFormsFile(const std::string& folder) {
    std::string forms;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead == 0xA0) lead = 0xE0;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            size_t width = 0;
            const Iso2022JpForm form = Iso2022JpFormAt(code, 0, width);
            ASSERT_EQ(width, 2u) << mailform::HexBytes(code);
            forms += mailform::HexBytes(code);
            if (form == Iso2022JpForm::None) {
                forms += " N\n";
                continue;
            }
            const std::string encoded = Iso2022JpFromCp932(code);  // ESC $ B, 2 bytes, ESC ( B
            forms += form == Iso2022JpForm::Same ? " S " : " A ";
            forms += mailform::HexBytes(encoded.substr(3, 2)) + "\n";
        }
    }
    mailform::WriteWholeFile(folder + "/cp932-forms.txt", forms);
}
