#pragma once
// What the browser brought back to the loopback listener: the code of this sign-in, the
// provider's refusal, or a request that is no redirect of this sign-in at all.
#include <string>

struct CRedirectResult {
    enum class Kind {
        kCode,     // the code, with the state this sign-in sent
        kDenied,   // the provider's error= (the user refused, consent missing...)
        kRefused,  // anything else: another path, another state, a broken request
    };
    Kind kind = Kind::kRefused;
    std::string code;   // kCode
    std::string error;  // kDenied: error and error_description, as sent
};
// `head` is the request up to its empty line. Only "GET /?..." (the path of the redirect
// address) counts; the state must be exactly `expectedState`, and a code must be there.
CRedirectResult ParseRedirectRequest(const std::string& head, const std::string& expectedState);
