/*
 * Turns code page 932 text into the lines of a mail that the session sends one by one.
 * FailureBodyLines or ReadableMessage first cuts each text to a line, EncodeBody then picks
 * charset and transfer encoding for the body as a whole, and AddHeadersAndBody names that choice
 * in the headers and appends the lines. The body is therefore encoded before its headers are
 * built. Lines are stored without CR LF and without a doubled dot, since the session adds both,
 * but the length checks here already count the dot.
 */
#include "mail/SmtpMessage.h"

#include "text/Cp932.h"
#include "text/Iso2022Jp.h"
#include "text/PlainText.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// 12 bytes of prefix, 1008 of text and the closing ")" make exactly 1021; the -1 takes off the
// literal's NUL.
static_assert(sizeof(kFailureBodyPrefix) - 1 + 1 + kMaxFailureText == kMaxSmtpLine, "body line");
static_assert(sizeof(kCertificateBodyPrefix) == sizeof(kFailureBodyPrefix), "both body lines");

constexpr size_t kBase64LineLength = 76;  // RFC 2045's most; a multiple of 4

// At most `limit` bytes, never ending inside a double-byte character.
std::string CutAtCharacter(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = 0;
    // Walks from the start because a byte in the middle does not tell whether it is the first or
    // second half of a character. With two double-byte characters and a limit of 3, end stops at 2
    // and one character is kept.
    while (end < limit) {
        const size_t width = IsCp932LeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    return text.substr(0, end);
}

// A text meant for one line still goes out: its line breaks become blanks. Neither byte can
// be the second byte of a double-byte character, so no character is split.
std::string OnOneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

bool IsAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool AllFit(const std::vector<std::string>& lines, size_t limit) {
    return std::all_of(lines.begin(), lines.end(), [limit](const std::string& line) {
        // Both checks are needed: FitsOneSmtpLine rules out line breaks and holds the session's
        // own bound, while limit may be the lower kMaxMessageLine.
        return FitsOneSmtpLine(line) && DotStuffed(line).size() <= limit;
    });
}

// The lines as one text of CR LF ended lines, in Base64 lines of kBase64LineLength.
std::vector<std::string> Base64Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    const std::string encoded = EncodeBase64(text);
    std::vector<std::string> wrapped;
    // A multiple of 4 keeps Base64 groups whole, so each full line carries 57 bytes of text; only
    // the last line may be shorter.
    for (size_t pos = 0; pos < encoded.size(); pos += kBase64LineLength)
        wrapped.push_back(encoded.substr(pos, kBase64LineLength));
    return wrapped;
}

// On false, utf8Lines may already hold the lines converted before the one that failed, so the
// caller must clear it before using it for anything else.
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

std::string DotStuffed(const std::string& line) {
    return !line.empty() && line[0] == '.' ? "." + line : line;
}

// The session refuses a whole mail over one line that fails here. A line of 1021 bytes that starts
// with "." counts as 1022 and does not fit.
bool FitsOneSmtpLine(const std::string& line) {
    return line.find_first_of("\r\n") == std::string::npos &&
           DotStuffed(line).size() <= kMaxSmtpLine;
}

std::string EncodeBase64(const std::string& input) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string output;
    output.reserve((input.size() + 2) / 3 * 4);  // whole at once: no copy left behind
    size_t i = 0;
    for (; i + 3 <= input.size(); i += 3) {
        // The casts to unsigned char matter: a byte from 0x80 up in a signed char would extend its
        // sign over the other bytes of the group. "Man" gives 0x4D616E, the indexes 19, 22, 5 and
        // 46, and so "TWFu".
        const uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(input[i])) << 16 |
                               static_cast<uint32_t>(static_cast<unsigned char>(input[i + 1]))
                                   << 8 |
                               static_cast<unsigned char>(input[i + 2]);
        output += kAlphabet[group >> 18 & 0x3F];
        output += kAlphabet[group >> 12 & 0x3F];
        output += kAlphabet[group >> 6 & 0x3F];
        output += kAlphabet[group & 0x3F];
    }
    const size_t rest = input.size() - i;
    // One or two bytes are left, filled up with zero bits: "M" becomes "TQ==" and "Ma" becomes
    // "TWE=".
    if (rest > 0) {
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(input[i])) << 16;
        if (rest == 2)
            group |= static_cast<uint32_t>(static_cast<unsigned char>(input[i + 1])) << 8;
        output += kAlphabet[group >> 18 & 0x3F];
        output += kAlphabet[group >> 12 & 0x3F];
        output += rest == 2 ? kAlphabet[group >> 6 & 0x3F] : '=';
        output += '=';
    }
    return output;
}

namespace {

CMailBody EncodeBody(const std::vector<std::string>& cp932Lines, const Cp932ToUtf8& toUtf8,
                     size_t lineLimit) {
    std::vector<std::string> lines;
    bool ascii = true;
    Iso2022JpForm least = Iso2022JpForm::Same;
    for (const std::string& line : cp932Lines) {
        lines.push_back(OnOneLine(line));
        ascii = ascii && IsAscii(lines.back());
        // The highest form among the lines decides for the whole body, as it can name only one
        // charset.
        least = std::max(least, Iso2022JpFormOf(lines.back()));
    }
    CMailBody body;
    if (ascii) {
        body.lines = std::move(lines);
    } else if (least != Iso2022JpForm::Same && AllToUtf8(lines, toUtf8, body.lines)) {
        body.charset = "UTF-8";
        body.transferEncoding = "base64";
        body.lines = Base64Lines(body.lines);
        // Base64 lines of 76 characters fit either limit, so the length check below is not needed.
        return body;
    } else {
        body.charset = "ISO-2022-JP";
        // A conversion that failed partway leaves UTF-8 lines here, which must not be mixed with
        // the ISO-2022-JP ones.
        body.lines.clear();
        for (const std::string& line : lines) body.lines.push_back(Iso2022JpFromCp932(line));
    }
    // Measured on the encoded lines, because the escape sequences of ISO-2022-JP can make a line
    // longer than its code page 932 form.
    if (!AllFit(body.lines, lineLimit)) {
        body.transferEncoding = "base64";
        body.lines = Base64Lines(body.lines);
    }
    return body;
}

// The standard headers after the subject, the empty line and the body.
void AddHeadersAndBody(CSmtpMessage& message, const CMailBody& body, const CMailStamp& stamp,
                       const std::string& sender) {
    const std::vector<CMessageLine> rest = {
        {MailDateHeader(stamp.date), false},
        {MessageIdHeader(stamp, MessageIdHost(stamp.localHost, sender)), false},
        {"MIME-Version: 1.0", false},
        {std::string("Content-Type: text/plain; charset=") + body.charset, false},
        {std::string("Content-Transfer-Encoding: ") + body.transferEncoding, false},
        {"", true},
    };
    // Appends only, so the caller must have put the address and subject lines in first.
    message.lines.insert(message.lines.end(), rest.begin(), rest.end());
    for (const std::string& line : body.lines) message.lines.push_back({line, false});
}

}  // namespace

CMailBody EncodeMailBody(const std::vector<std::string>& cp932Lines, const Cp932ToUtf8& toUtf8) {
    return EncodeBody(cp932Lines, toUtf8, kMaxSmtpLine);
}

std::vector<std::string> FailureBodyLines(std::string failureText, const CFailureContext* context) {
    return FailureBodyLines(kFailureBodyPrefix, std::move(failureText), context);
}

std::vector<std::string> FailureBodyLines(const std::string& bodyPrefix, std::string text,
                                          const CFailureContext* context) {
    // For "Server Stop(" this is 1021 - 12 - 1 = 1008. A prefix that leaves no space gives 0,
    // where the plain subtraction could wrap round to a huge size.
    const size_t room =
        bodyPrefix.size() + 1 < kMaxSmtpLine ? kMaxSmtpLine - bodyPrefix.size() - 1 : 0;
    // The cut comes last, so bytes after a NUL take up none of the room.
    text = CutAtCharacter(OnOneLine(UpToNul(std::move(text))), room);
    std::vector<std::string> lines = {bodyPrefix + text + ")"};
    if (context != nullptr) {
        if (context->withTargetLine)
            lines.push_back(CutAtCharacter(OnOneLine(UpToNul(context->targetLine)), kMaxSmtpLine));
        lines.push_back(FailureTimeText(context->failedAt));
        for (const std::string& more : context->moreLines)
            lines.push_back(CutAtCharacter(OnOneLine(UpToNul(more)), kMaxSmtpLine));
    }
    return lines;
}

CSmtpMessage FailureMessage(const std::string& sender, const std::string& recipient,
                            const std::vector<std::string>& bodyLines, const CMailStamp& stamp,
                            const Cp932ToUtf8& toUtf8) {
    const CMailBody body = EncodeMailBody(bodyLines, toUtf8);
    CSmtpMessage message;
    message.lines = {
        {"From:<" + sender + ">", true},
        {"To:<" + recipient + ">", true},
        {"Subject:ServerService", true},
    };
    AddHeadersAndBody(message, body, stamp, sender);
    return message;
}

CSmtpMessage ReadableMessage(const std::string& sender, const std::string& recipient,
                             const CReadableMail& mail, const CMailStamp& stamp,
                             const Cp932ToUtf8& toUtf8) {
    std::vector<std::string> lines;
    for (const std::string& line : mail.bodyLines)
        lines.push_back(CutAtCharacter(OnOneLine(UpToNul(line)), kMaxSmtpLine));
    // The lines were cut to 1021 bytes, but the limit here is 998: an ASCII line of 1000 bytes
    // stays whole and moves the body to base64, still as us-ascii.
    const CMailBody body = EncodeBody(lines, toUtf8, kMaxMessageLine);
    CSmtpMessage message;
    message.lines = {
        {"From: <" + sender + ">", true},
        {"To: <" + recipient + ">", true},
    };
    bool first = true;
    // A long subject may take several lines; they count as one header, so only the first one
    // pauses.
    for (std::string& line : EncodedHeaderLines("Subject", UpToNul(mail.subject), toUtf8)) {
        message.lines.push_back({std::move(line), first});
        first = false;
    }
    AddHeadersAndBody(message, body, stamp, sender);
    return message;
}
