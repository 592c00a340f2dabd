// What the sign-in reads from others: the request that reaches the loopback listener, the
// token endpoint's answer, the stored record and an endpoint address. The first byte picks
// the reader; the rules that must hold whatever comes in are checked.
#include "auth/OAuth.h"
#include "text/PercentEncoding.h"
#include "tests/fuzz/targets/FuzzCheck.h"

#include <nlohmann/json.hpp>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 5) {
    case 0: {
        const CRedirectResult result = ParseRedirectRequest(input, "S1");
        FUZZ_CHECK(result.kind != CRedirectResult::Kind::kCode || !result.code.empty());
        // Nothing is taken without this sign-in's state in it.
        FUZZ_CHECK(result.kind == CRedirectResult::Kind::kRefused ||
                   input.find("state=S1") != std::string::npos);
        FUZZ_CHECK(ParseRedirectRequest(input, "").kind == CRedirectResult::Kind::kRefused);
        break;
    }
    case 1: {
        const int status = input.empty() ? 200 : 200 + (input[0] & 0x3f) * 5;
        const CTokenAnswer answer = ParseTokenAnswer(status, input);
        if (answer.kind == CTokenAnswer::Kind::kTokens) {
            FUZZ_CHECK(status == 200 && !answer.accessToken.empty() && answer.expiresIn >= 0 &&
                       answer.expiresIn <= kMaxAccessTokenLifeSeconds);
        } else {
            FUZZ_CHECK(answer.accessToken.empty() && answer.refreshToken.empty());
        }
        FUZZ_CHECK(answer.kind != CTokenAnswer::Kind::kRefused || !answer.error.empty());
        // Whatever is taken is JSON as nlohmann/json itself reads it.
        FUZZ_CHECK(answer.kind == CTokenAnswer::Kind::kMalformed ||
                   nlohmann::json::accept(input.begin(), input.end()));
        break;
    }
    case 2: {
        COAuthTokenRecord record;
        if (ParseTokenRecord(input, record)) {
            FUZZ_CHECK(!record.refreshToken.empty());
            COAuthTokenRecord again;
            FUZZ_CHECK(ParseTokenRecord(SerializeTokenRecord(record), again));
            FUZZ_CHECK(again.refreshToken == record.refreshToken &&
                       again.accessToken == record.accessToken &&
                       again.expiresAt == record.expiresAt);
        }
        break;
    }
    case 3: {
        CHttpsUrl url;
        if (ParseHttpsUrl(input, url)) {
            FUZZ_CHECK(!url.host.empty() && url.port != 0 && !url.path.empty());
            FUZZ_CHECK(url.path[0] == '/' && url.host.find_first_of("/?#@ ") == std::string::npos);
        }
        break;
    }
    default: {
        const std::string encoded = PercentEncode(input);
        FUZZ_CHECK(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                             "0123456789-._~%") == std::string::npos);
        std::string decoded;
        FUZZ_CHECK(PercentDecode(encoded, decoded) && decoded == input);
        break;
    }
    }
    return 0;
}
