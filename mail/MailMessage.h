#pragma once
// The failure mail as the server receives it between DATA and the final ".": the three
// lines it has always had ("From:<%s>", "To:<%s>", "Subject:ServerService"), then the
// standard headers, the empty line and the body. Portable; the session sends the lines.
//
// The body's charset follows its text:
//   every byte ASCII               -> us-ascii, 7bit: each line goes byte for byte;
//   every character in JIS X 0208  -> ISO-2022-JP, 7bit, the convention of Japanese mail;
//   anything else (half-width katakana, ①, 髙, ～, ...) -> UTF-8, base64, which needs no
//       8BITMIME of any relay. Code page 932 to Unicode takes a table that portable code
//       does not carry: the caller gives the conversion (the system's, on Windows), and
//       without one, or when it fails, the text goes as ISO-2022-JP with "〓" for what has
//       no form there.
// A line that would be longer than the session sends (kMaxSmtpLine) moves the whole body to
// base64 in the same charset. Lines never hold CR or LF, and a line that begins with "." has
// it doubled (RFC 5321 4.5.2), so the lines go to the server exactly as they are here.
#include "mail/MailHeaders.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Code page 932 text as UTF-8; false when it cannot be converted.
using Cp932ToUtf8 = std::function<bool(const std::string& cp932, std::string& utf8)>;

// One line of the message, without its CR LF, and whether the fixed pause goes before it:
// before each of the first three lines and the empty line, as ever, and before no other.
struct CMailLine {
    std::string text;
    bool pauseBefore = false;
};

// How the body goes, and its lines as encoded.
struct CMailBody {
    const char* charset = "us-ascii";       // "us-ascii", "ISO-2022-JP" or "UTF-8"
    const char* transferEncoding = "7bit";  // "7bit" or "base64"
    std::vector<std::string> lines;
};

// The body in code page 932 lines: "Server Stop(" + failure text + ")", then, for the
// worker's, the manual check's and Kestping.exe's mails, the target line as listed and the
// local time of the failure, each on a line of its own. A CR or LF inside a text becomes a
// blank, as the session does with the failure text; the text is otherwise left as it is.
std::vector<std::string> FailureBodyLines(const std::string& failureText,
                                          const std::optional<std::string>& targetLine,
                                          const std::optional<CMailTime>& failureTime);

// The body's charset decision and encoding, as above. `toUtf8` may be empty.
CMailBody EncodeMailBody(const std::vector<std::string>& cp932Lines, const Cp932ToUtf8& toUtf8);

// What one failure mail says, all in code page 932 as the settings hold it.
struct CFailureMail {
    std::string sender;                  // the account's sender address ("FromMail")
    std::string recipient;               // its recipient address ("Mail")
    std::string localHost;               // the local host name as sent in EHLO
    std::vector<std::string> bodyLines;  // from FailureBodyLines
};

// Every line of the message, in order:
//   From:<sender>  To:<recipient>  Subject:ServerService          (paused before, as ever)
//   Date:  Message-ID:  MIME-Version: 1.0  Content-Type:  Content-Transfer-Encoding:
//   the empty line (paused before), the body lines.
std::vector<CMailLine> FailureMessageLines(const CFailureMail& mail, const CMailStamp& stamp,
                                           const Cp932ToUtf8& toUtf8);
