#include "auth/TokenAnswer.h"

#include "auth/TokenJson.h"
#include "text/PlainText.h"
#include "text/SecureWipe.h"

namespace {

// A JSON string, or a whole number (given as number or digits), or nothing.
bool ReadSeconds(const nlohmann::json& value, int64_t& seconds) {
    if (value.is_number_unsigned() || value.is_number_integer()) {
        seconds = value.get<int64_t>();
        return seconds >= 0;
    }
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty() || text.size() > 9) return false;
    seconds = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        seconds = seconds * 10 + (c - '0');
    }
    return true;
}

}  // namespace

CTokenAnswer::~CTokenAnswer() {
    WipeText(accessToken);
    WipeText(refreshToken);
}

CTokenAnswer ParseTokenAnswer(int status, const std::string& body) {
    CTokenAnswer answer;
    if (body.size() > kMaxTokenAnswerBytes) return answer;
    nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return answer;
    if (status == 200) {
        answer.accessToken = JsonStringField(json, "access_token");
        answer.refreshToken = JsonStringField(json, "refresh_token");
        const std::string type = JsonStringField(json, "token_type");
        const auto expires = json.find("expires_in");
        const bool expiresOk = expires == json.end() || ReadSeconds(*expires, answer.expiresIn);
        const bool typeOk = type.empty() || EqualsIgnoringAsciiCase(type, "Bearer");
        if (!answer.accessToken.empty() && expiresOk && typeOk) {
            answer.kind = CTokenAnswer::Kind::kTokens;
        } else {
            WipeText(answer.accessToken);
            WipeText(answer.refreshToken);
            answer.expiresIn = 0;
        }
    } else if (status >= 400 && status < 500) {
        answer.error = JsonStringField(json, "error");
        answer.errorDescription = JsonStringField(json, "error_description");
        if (!answer.error.empty()) answer.kind = CTokenAnswer::Kind::kRefused;
    }
    WipeJsonStrings(json);
    return answer;
}
