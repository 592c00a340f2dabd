/*
 * Turns the token endpoint's HTTP status and body into one of three results. The answer starts as
 * malformed and changes only when a branch finds all it needs: status 200 with an access token, a
 * readable life and a fitting type, or a 4xx with an error text. Other statuses stay malformed.
 */
#include "auth/TokenAnswer.h"

#include "auth/TokenJson.h"
#include "text/PlainText.h"
#include "text/SecureWipe.h"

#include <algorithm>

namespace {

// For example 0 or a negative life becomes 1, and 100000 becomes 86400.
int64_t ClampedLife(int64_t seconds) {
    return std::min(std::max(seconds, kMinAccessTokenLifeSeconds), kMaxAccessTokenLifeSeconds);
}

// expires_in as a number of any form, or as digits (with a fraction, maybe) in a string: the
// life in whole seconds, clamped; false for anything else.
bool ReadLife(const CJsonMember& value, int64_t& seconds) {
    switch (value.kind) {
    case CJsonMember::Kind::kInteger:
        seconds = ClampedLife(value.integer);
        return true;
    // The upper bound is tested before the cast, since casting a double beyond int64_t is
    // undefined. 3599.9 gives 3599, and 0.5 gives 1.
    case CJsonMember::Kind::kNumber:
        // Also every whole number beyond int64_t, which JSON reads as a fraction would be.
        seconds = value.number >= static_cast<double>(kMaxAccessTokenLifeSeconds)
                      ? kMaxAccessTokenLifeSeconds
                  : value.number >= 1 ? static_cast<int64_t>(value.number)
                                      : kMinAccessTokenLifeSeconds;
        return true;
    case CJsonMember::Kind::kString:
        break;
    default:
        return false;
    }
    const std::string& text = value.text;
    const size_t point = text.find('.');
    const size_t digits = point == std::string::npos ? text.size() : point;
    // Refuses an empty string, ".5" and "5.". The empty case must be tested first, as size() - 1
    // would wrap around.
    if (digits == 0 || point == text.size() - 1) return false;
    // The first search covers what follows the point, or the whole text without one; the second
    // covers what precedes it. "3600.5" passes, "36a0.5" and "1.2.3" do not.
    if (text.find_first_not_of("0123456789", point == std::string::npos ? 0 : point + 1) !=
            std::string::npos ||
        text.find_first_not_of("0123456789") < digits)
        return false;
    int64_t whole = 0;
    for (size_t i = 0; i < digits; ++i) {
        whole = whole * 10 + (text[i] - '0');
        // Also prevents overflow: the value was at most 86400 before this digit, so it never
        // exceeds 864009.
        if (whole > kMaxAccessTokenLifeSeconds) break;  // no more digits can bring it back
    }
    seconds = ClampedLife(whole);
    return true;
}

// The text of member `name` when it is a string, or empty text.
const std::string& StringMember(const CJsonMembers& members, const char* name) {
    // Static, because the function returns a reference that must outlive the call.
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
        // A missing expires_in is accepted and leaves the life at 0; one that is present but
        // unreadable, such as null, refuses the whole answer.
        const bool expiresOk =
            expires == members.end() || ReadLife(expires->second, answer.expiresIn);
        const bool typeOk = type.empty() || EqualsIgnoringAsciiCase(type, "Bearer");
        if (!answer.accessToken.empty() && expiresOk && typeOk) {
            answer.kind = CTokenAnswer::Kind::kTokens;
        } else {
            // A refused answer must not carry tokens, even if one of them was read well.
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
