#include "mail/SmtpMessage.h"

#include "text/Cp932.h"
#include "text/PlainText.h"

#include <utility>

namespace {

static_assert(sizeof("Server Stop()") - 1 + kMaxFailureText == kMaxSmtpLine, "body line");

// At most `limit` bytes, never ending inside a double-byte character.
std::string CutAtCharacter(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = 0;
    while (end < limit) {
        const size_t width = IsCp932LeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    return text.substr(0, end);
}

// The failure text is an alert and still goes out: its line breaks become blanks. Neither
// byte can be the second byte of a double-byte character, so no character is split.
std::string OnOneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

}  // namespace

CSmtpMessage FailureMessage(const std::string& sender, const std::string& recipient,
                            std::string failureText) {
    return NoticeMessage(sender, recipient, kFailureBodyPrefix, std::move(failureText));
}

CSmtpMessage NoticeMessage(const std::string& sender, const std::string& recipient,
                           const std::string& bodyPrefix, std::string failureText) {
    const size_t room =
        bodyPrefix.size() + 1 < kMaxSmtpLine ? kMaxSmtpLine - bodyPrefix.size() - 1 : 0;
    failureText = CutAtCharacter(OnOneLine(UpToNul(std::move(failureText))), room);
    CSmtpMessage message;
    // Every line starts with fixed text, so none is a lone "." or needs its leading dot
    // doubled.
    message.headers = {"From:<" + sender + ">", "To:<" + recipient + ">", "Subject:ServerService"};
    message.body = {bodyPrefix + failureText + ")"};
    return message;
}
