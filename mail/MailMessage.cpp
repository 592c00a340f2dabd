/*
 * Turns a failure's text into the complete list of lines a mail server receives. FailureBodyLines
 * makes the plain body, EncodeMailBody picks charset and transfer encoding and rewrites the lines
 * to fit, and FailureMessageLines puts the headers in front, so the two header lines that name the
 * encoding come from the same CMailBody as the lines below them. No state is kept between calls.
 * No element holds a CR or LF, because one element stands for one line on the wire.
 */
#include "mail/MailMessage.h"

#include "mail/SendMail.h"
#include "text/Iso2022Jp.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kBase64LineLength = 76;  // RFC 2045's most; a multiple of 4

// Each CR and each LF becomes its own blank, so the length stays the same: "a\r\nb" gives "a", two
// blanks, "b".
std::string OnOneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// The cast matters where char is signed: a byte such as 0x82 would be negative there and pass as
// ASCII.
bool IsAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool AllFit(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (line.size() > kMaxSmtpLine) return false;
    return true;
}

// The lines as one text of CR LF ended lines, in Base64 lines of kBase64LineLength.
std::vector<std::string> Base64Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    // The CR LF pairs are inside the encoded text, so decoding gives the line structure back. 100
    // bytes of text become 136 characters, sent as lines of 76 and 60.
    const std::string encoded = CSendMail::EncodeBase64(text);
    std::vector<std::string> wrapped;
    for (size_t pos = 0; pos < encoded.size(); pos += kBase64LineLength)
        wrapped.push_back(encoded.substr(pos, kBase64LineLength));
    return wrapped;
}

// Stops at the first line that fails and leaves the lines converted so far in utf8Lines, so the
// caller must clear them before using the vector for something else.
bool AllToUtf8(const std::vector<std::string>& lines, const Cp932ToUtf8& toUtf8,
               std::vector<std::string>& utf8Lines) {
    if (!toUtf8) return false;
    for (const std::string& line : lines) {
        std::string utf8;
        if (!toUtf8(line, utf8)) return false;
        utf8Lines.push_back(OnOneLine(std::move(utf8)));
    }
    return true;
}

}  // namespace

std::vector<std::string> FailureBodyLines(const std::string& failureText,
                                          const std::optional<std::string>& targetLine,
                                          const std::optional<CMailTime>& failureTime) {
    std::vector<std::string> lines = {"Server Stop(" + OnOneLine(failureText) + ")"};
    if (targetLine) lines.push_back(OnOneLine(*targetLine));
    if (failureTime) lines.push_back(FailureTimeText(*failureTime));
    return lines;
}

CMailBody EncodeMailBody(const std::vector<std::string>& cp932Lines, const Cp932ToUtf8& toUtf8) {
    std::vector<std::string> lines;
    bool ascii = true;
    Iso2022JpForm least = Iso2022JpForm::Same;
    for (const std::string& line : cp932Lines) {
        lines.push_back(OnOneLine(line));
        ascii = ascii && IsAscii(lines.back());
        // Keeps the greatest form met so far; one line beyond Same is enough to send the whole
        // body towards UTF-8, since a mail has one charset.
        least = std::max(least, Iso2022JpFormOf(lines.back()));
    }
    CMailBody body;
    if (ascii) {
        body.lines = std::move(lines);
    } else if (least != Iso2022JpForm::Same && AllToUtf8(lines, toUtf8, body.lines)) {
        body.charset = "UTF-8";
        body.transferEncoding = "base64";
        body.lines = Base64Lines(body.lines);
        return body;
    } else {
        body.charset = "ISO-2022-JP";
        // A failed AllToUtf8 may have left UTF-8 lines here, and they must not be mixed with the
        // ISO-2022-JP ones.
        body.lines.clear();
        for (const std::string& line : lines) body.lines.push_back(Iso2022JpFromCp932(line));
    }
    // Reached by the ASCII and ISO-2022-JP bodies; the UTF-8 one has returned already, as it is
    // always in Base64.
    if (!AllFit(body.lines)) {
        body.transferEncoding = "base64";
        body.lines = Base64Lines(body.lines);
    }
    return body;
}

std::vector<CMailLine> FailureMessageLines(const CFailureMail& mail, const CMailStamp& stamp,
                                           const Cp932ToUtf8& toUtf8) {
    const CMailBody body = EncodeMailBody(mail.bodyLines, toUtf8);
    std::vector<CMailLine> lines = {
        {"From:<" + mail.sender + ">", true},
        {"To:<" + mail.recipient + ">", true},
        {"Subject:ServerService", true},
        {MailDateHeader(stamp.date), false},
        {MessageIdHeader(stamp, MessageIdHost(mail.localHost, mail.sender)), false},
        {"MIME-Version: 1.0", false},
        {std::string("Content-Type: text/plain; charset=") + body.charset, false},
        {std::string("Content-Transfer-Encoding: ") + body.transferEncoding, false},
        {"", true},
    };
    for (const std::string& line : body.lines) lines.push_back({line, false});
    // Runs last, over the finished lines, so the doubled dot is never itself encoded: ".5" goes
    // out as "..5" and the server takes one dot off again.
    for (CMailLine& line : lines)
        if (!line.text.empty() && line.text[0] == '.') line.text.insert(0, 1, '.');
    return lines;
}
