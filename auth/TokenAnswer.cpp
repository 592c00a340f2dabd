#include "auth/TokenAnswer.h"

#include "auth/TokenJson.h"
#include "text/PlainText.h"
#include "text/SecureWipe.h"

namespace {

// A whole number, given as number or digits, or nothing.
bool ReadSeconds(const CJsonMember& value, int64_t& seconds) {
    if (value.kind == CJsonMember::Kind::kInteger) {
        seconds = value.integer;
        return seconds >= 0;
    }
    if (value.kind != CJsonMember::Kind::kString) return false;
    const std::string& text = value.text;
    if (text.empty() || text.size() > 9) return false;
    seconds = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        seconds = seconds * 10 + (c - '0');
    }
    return true;
}

// The text of member `name` when it is a string, or empty text.
const std::string& StringMember(const CJsonMembers& members, const char* name) {
    static const std::string kNone;
    const auto found = members.find(name);
    return found != members.end() && found->second.kind == CJsonMember::Kind::kString
               ? found->second.text
               : kNone;
}

}  // namespace

CTokenAnswer::~CTokenAnswer() {
    WipeText(accessToken);
    WipeText(refreshToken);
}

CTokenAnswer ParseTokenAnswer(int status, const std::string& body) {
    CTokenAnswer answer;
    if (body.size() > kMaxTokenAnswerBytes) return answer;
    CJsonMembers members;
    if (!ReadJsonObject(body, members)) return answer;
    if (status == 200) {
        answer.accessToken = StringMember(members, "access_token");
        answer.refreshToken = StringMember(members, "refresh_token");
        const std::string& type = StringMember(members, "token_type");
        const auto expires = members.find("expires_in");
        const bool expiresOk =
            expires == members.end() || ReadSeconds(expires->second, answer.expiresIn);
        const bool typeOk = type.empty() || EqualsIgnoringAsciiCase(type, "Bearer");
        if (!answer.accessToken.empty() && expiresOk && typeOk) {
            answer.kind = CTokenAnswer::Kind::kTokens;
        } else {
            WipeText(answer.accessToken);
            WipeText(answer.refreshToken);
            answer.expiresIn = 0;
        }
    } else if (status >= 400 && status < 500) {
        answer.error = StringMember(members, "error");
        answer.errorDescription = StringMember(members, "error_description");
        if (!answer.error.empty()) answer.kind = CTokenAnswer::Kind::kRefused;
    }
    return answer;
}
