#pragma once
// Built messages written to a folder for mail_message_parse_test, which reads them with
// Python's email package. Each message NAME.eml holds the lines exactly as the server gets
// them between DATA and "." (CR LF ended, dots doubled); NAME.json says what a reader must
// find in it. index.txt, written last, names every message, so that a run that wrote nothing
// cannot pass.
#include "mail/MailMessage.h"
#include "text/Iso2022Jp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct CMessageFile {
    std::string name;
    CFailureMail mail;
    CMailStamp stamp;
    Cp932ToUtf8 toUtf8;
    const char* charset;
    const char* transferEncoding;
    std::string content;     // UTF-8, "\n" after each line; empty when cp932Body says it
    std::string date;        // ISO 8601 with its offset, or "now" (within minutes of the check)
    std::string host;        // the identifier's right-hand side
    bool cp932Body = false;  // the content is the body lines as code page 932 decodes them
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

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    ASSERT_TRUE(file) << path;
}

inline void WriteMessageFiles(const std::string& folder, const std::vector<CMessageFile>& files) {
    std::string index;
    for (const CMessageFile& file : files) {
        std::string message;
        for (const CMailLine& line : FailureMessageLines(file.mail, file.stamp, file.toUtf8))
            message += line.text + "\r\n";
        std::string cp932;
        for (const std::string& line : file.mail.bodyLines) cp932 += line + "\r\n";
        const std::string expect =
            "{\"charset\": " + JsonString(file.charset) +
            ", \"cte\": " + JsonString(file.transferEncoding) +
            ", \"content\": " + JsonString(file.content) + ", \"date\": " + JsonString(file.date) +
            ", \"host\": " + JsonString(file.host) + ", \"from\": " + JsonString(file.mail.sender) +
            ", \"to\": " + JsonString(file.mail.recipient) +
            ", \"cp932\": " + JsonString(file.cp932Body ? HexBytes(cp932) : std::string()) + "}\n";
        WriteFile(folder + "/" + file.name + ".eml", message);
        WriteFile(folder + "/" + file.name + ".json", expect);
        index += file.name + "\n";
    }
    WriteFile(folder + "/index.txt", index);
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
            ASSERT_EQ(width, 2u) << HexBytes(code);
            forms += HexBytes(code);
            if (form == Iso2022JpForm::None) {
                forms += " N\n";
                continue;
            }
            const std::string encoded = Iso2022JpFromCp932(code);  // ESC $ B, 2 bytes, ESC ( B
            forms += form == Iso2022JpForm::Same ? " S " : " A ";
            forms += HexBytes(encoded.substr(3, 2)) + "\n";
        }
    }
    WriteFile(folder + "/cp932-forms.txt", forms);
}
