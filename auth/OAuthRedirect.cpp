/*
 * Decides what one HTTP request to the loopback address means for the sign-in. The request line is
 * checked first, then the query is split into fields, the state is compared, and only then is an
 * error or a code taken. The result starts as kRefused, so each early return refuses the request.
 */
#include "auth/OAuthRedirect.h"

#include "text/PercentEncoding.h"
#include "text/SecureWipe.h"

#include <map>

namespace {

// The fields of the redirect, wiped when they go: the code is among them.
struct CWipedFields {
    std::map<std::string, std::string> fields;
    ~CWipedFields() {
        for (auto& field : fields) WipeText(field.second);
    }
};

}  // namespace

CRedirectResult ParseRedirectRequest(const std::string& head, const std::string& expectedState) {
    CRedirectResult result;
    const size_t lineEnd = head.find("\r\n");
    // Without a line break lineEnd is npos and the whole head is taken as the line.
    std::string line = head.substr(0, lineEnd);
    CWipeOnExit wipeLine(line);
    if (line.compare(0, 4, "GET ") != 0) return result;
    const size_t targetEnd = line.find(' ', 4);
    if (targetEnd == std::string::npos) return result;
    if (line.compare(targetEnd + 1, std::string::npos, "HTTP/1.1") != 0 &&
        line.compare(targetEnd + 1, std::string::npos, "HTTP/1.0") != 0)
        return result;
    // Only the redirect address's own path, "/" with the query, counts.
    if (targetEnd < 6 || line.compare(4, 2, "/?") != 0) return result;
    // In "GET /?code=a&state=b HTTP/1.1" the query starts at 6 and the second space is at 20,
    // which leaves the 14 characters "code=a&state=b".
    std::string query = line.substr(6, targetEnd - 6);
    CWipeOnExit wipeQuery(query);
    CWipedFields form;
    std::map<std::string, std::string>& fields = form.fields;
    if (!ParseFormFields(query, fields)) return result;
    const auto state = fields.find("state");
    // An empty expected state matches nothing, so a state that could not be generated never lets a
    // redirect through.
    if (expectedState.empty() || state == fields.end() || state->second != expectedState)
        return result;
    const auto error = fields.find("error");
    // Looked at before the code: a redirect that carries both counts as denied.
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
    return result;
}
