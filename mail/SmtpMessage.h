#pragma once
// The message a session sends between DATA and its final ".", built apart from the dialogue
// that carries it: what the mail says can change without touching how it is sent. Portable.
//
// The failure mail, line by line:
//   From:<sender>  To:<recipient>  Subject:ServerService      the lines it has always had,
//                                                             each with its pause before it
//   Date:  Message-ID:  MIME-Version: 1.0  Content-Type:  Content-Transfer-Encoding:
//                                                             no pause: the dialogue's pace
//                                                             stays as it was
//   the empty line (its pause before it), then the body lines (none).
//
// The body's charset follows its text:
//   every byte ASCII               -> us-ascii, 7bit: each line goes byte for byte;
//   every character in JIS X 0208  -> ISO-2022-JP, 7bit, the convention of Japanese mail;
//   anything else (half-width katakana, ①, 髙, ～, ...) -> UTF-8, base64, which needs no
//       8BITMIME of any relay. Code page 932 to Unicode takes a table that portable code
//       does not carry: the seams give the conversion (the system's, on Windows), and
//       without one, or when it fails, the text goes as ISO-2022-JP with "〓" for what has
//       no form there.
// A line that would not fit the session's line moves the whole body to base64 in the same
// charset.
#include "mail/EncodedWord.h"
#include "mail/MailHeaders.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Lines sent are at most this long before their CR LF (a 1024-byte line buffer with CR LF
// and NUL).
constexpr size_t kMaxSmtpLine = 1021;
// The failure text fits its body line "Server Stop(%s)" up to this length; a longer one is
// cut (it is only the mail's body).
constexpr size_t kMaxFailureText = 1008;

// One line of a message, without its CR LF, and whether the fixed pause goes before it.
struct CMessageLine {
    std::string text;
    bool pauseBefore = false;
};

// Every line in order, the empty line between the headers and the body among them.
struct CSmtpMessage {
    std::vector<CMessageLine> lines;
};

// A message line as the session sends it: a leading "." doubled (RFC 5321 4.5.2), so that
// no line ends the message early and the server keeps the line as it was.
std::string DotStuffed(const std::string& line);
// Whether `line` goes as one line of the dialogue: no CR or LF, and at most kMaxSmtpLine
// once dot-stuffed.
bool FitsOneSmtpLine(const std::string& line);

// RFC 4648 Base64 with "=" padding and no line breaks; bytes taken as 0 to 255. The login's
// lines and a base64 body alike.
std::string EncodeBase64(const std::string& input);

// How a body goes, and its lines as encoded.
struct CMailBody {
    const char* charset = "us-ascii";       // "us-ascii", "ISO-2022-JP" or "UTF-8"
    const char* transferEncoding = "7bit";  // "7bit" or "base64"
    std::vector<std::string> lines;
};

// The charset decision and encoding above, for code page 932 lines; a CR or LF inside a line
// becomes a blank. `toUtf8` may be empty.
CMailBody EncodeMailBody(const std::vector<std::string>& cp932Lines, const Cp932ToUtf8& toUtf8);

// What the worker's, the manual check's and Kestping.exe's mails tell besides the failure
// text: the target as its line stands in the list, and when it was found down (or, for a
// certificate, found to end soon).
struct CFailureContext {
    CFailureContext() = default;
    CFailureContext(std::string line, const CMailTime& at)
        : targetLine(std::move(line)), failedAt(at) {}

    std::string targetLine;  // "HTTP　|　80ポート　|　host", "PING　|　host"
    CMailTime failedAt;      // local time
    // Without the target line (a notice of many targets): the time alone.
    bool withTargetLine = true;
    // Lines after the time (the targets of a summary, a parent's children), each cut to a line.
    std::vector<std::string> moreLines;
};

// The body in code page 932 lines: "Server Stop(" + failure text + ")", then, with a context, the target line and the failure's local time, each on a line of its own. The
// texts end at a NUL, as they would in a C buffer; their line breaks become blanks; the
// failure text is cut to kMaxFailureText and the target line to kMaxSmtpLine, at a
// character boundary.
std::vector<std::string> FailureBodyLines(std::string failureText, const CFailureContext* context);

// The failure mail's body line starts so; other notices (a server back up, a gap in the
// watching) start otherwise and go with the same headers.
inline constexpr char kFailureBodyPrefix[] = "Server Stop(";
inline constexpr char kRecoveryBodyPrefix[] = "Server Start(";
// An HTTPS certificate that ends soon: as long as the failure's, so the same text fits.
inline constexpr char kCertificateBodyPrefix[] = "Server Cert(";
// The same body with the first line bodyPrefix + text + ")", the text cut so that the line
// fits kMaxSmtpLine (for kFailureBodyPrefix: kMaxFailureText, the lines above exactly).
std::vector<std::string> FailureBodyLines(const std::string& bodyPrefix, std::string text,
                                          const CFailureContext* context);

// The failure mail as above with `bodyLines` (code page 932, from FailureBodyLines), dated
// and identified by `stamp`.
CSmtpMessage FailureMessage(const std::string& sender, const std::string& recipient,
                            const std::vector<std::string>& bodyLines, const CMailStamp& stamp,
                            const Cp932ToUtf8& toUtf8);

// The readable form of a notice's mail (the option "ReadableMail"): a subject that says what
// happened and to which target, and the whole body. Code page 932.
struct CReadableMail {
    std::string subject;
    std::vector<std::string> bodyLines;
};

// A body line of the readable form is at most this long once encoded (RFC 5322 2.1.1); a
// body with a longer one goes in base64.
constexpr size_t kMaxMessageLine = 998;

// The readable mail: the header lines in their usual form, "From: <sender>", "To: <recipient>",
// the subject as encoded-words (EncodedHeaderLines; the first of its lines with the pause the
// subject has always had), then Date, Message-ID and MIME as in FailureMessage, and the body
// lines (line breaks as blanks, each cut to kMaxSmtpLine at a character) encoded as
// EncodeMailBody does, in base64 when a line would pass kMaxMessageLine.
CSmtpMessage ReadableMessage(const std::string& sender, const std::string& recipient,
                             const CReadableMail& mail, const CMailStamp& stamp,
                             const Cp932ToUtf8& toUtf8);
