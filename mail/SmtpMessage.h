#pragma once
// The message a session sends between DATA and its final ".", built apart from the dialogue
// that carries it: what the mail says can change without touching how it is sent.
#include <cstddef>
#include <string>
#include <vector>

// Lines sent are at most this long before their CR LF (a 1024-byte line buffer with CR LF
// and NUL).
constexpr size_t kMaxSmtpLine = 1021;
// The failure text fits its body line "Server Stop(%s)" up to this length; a longer one is
// cut (it is only the mail's body).
constexpr size_t kMaxFailureText = 1008;

// Header lines, then a blank line, then body lines; each line without its CR LF. The session
// sends them as they are: no line may be a lone "." or start with one (none is doubled).
struct CSmtpMessage {
    std::vector<std::string> headers;
    std::vector<std::string> body;
};

// The failure mail: "From:<sender>", "To:<recipient>", "Subject:ServerService", and the one
// body line "Server Stop(text)". The text ends at a NUL, as it would in a C buffer; its line
// breaks become blanks, and it is cut to kMaxFailureText at a character boundary.
CSmtpMessage FailureMessage(const std::string& sender, const std::string& recipient,
                            std::string failureText);

// The failure mail's body line starts so; other notices (a server back up) start otherwise.
inline constexpr char kFailureBodyPrefix[] = "Server Stop(";
inline constexpr char kRecoveryBodyPrefix[] = "Server Start(";
// The same mail with the body line bodyPrefix + text + ")", the text cut to fit the line.
CSmtpMessage NoticeMessage(const std::string& sender, const std::string& recipient,
                           const std::string& bodyPrefix, std::string text);
