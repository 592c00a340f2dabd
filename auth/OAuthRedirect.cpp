#include "auth/OAuthRedirect.h"

#include "text/PercentEncoding.h"
#include "text/SecureWipe.h"

#include <map>

CRedirectResult ParseRedirectRequest(const std::string& head, const std::string& expectedState) {
    CRedirectResult result;
    const size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    if (line.compare(0, 4, "GET ") != 0) return result;
    const size_t targetEnd = line.find(' ', 4);
    if (targetEnd == std::string::npos) return result;
    const std::string version = line.substr(targetEnd + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return result;
    const std::string target = line.substr(4, targetEnd - 4);
    if (target.compare(0, 2, "/?") != 0) return result;
    std::map<std::string, std::string> fields;
    if (!ParseFormFields(target.substr(2), fields)) return result;
    const auto state = fields.find("state");
    if (expectedState.empty() || state == fields.end() || state->second != expectedState)
        return result;
    const auto error = fields.find("error");
    if (error != fields.end()) {
        result.kind = CRedirectResult::Kind::kDenied;
        result.error = error->second;
        const auto description = fields.find("error_description");
        if (description != fields.end()) result.error += ": " + description->second;
        return result;
    }
    const auto code = fields.find("code");
    if (code == fields.end() || code->second.empty()) return result;
    result.kind = CRedirectResult::Kind::kCode;
    result.code = code->second;
    WipeText(code->second);
    return result;
}
