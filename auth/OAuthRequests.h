#pragma once
// What a sign-in sends: the authorization address the browser opens, with the loopback
// redirect address, and the application/x-www-form-urlencoded bodies for the token endpoint.
#include "auth/OAuthClient.h"

#include <cstdint>
#include <string>

// "http://127.0.0.1:<port>/".
std::string LoopbackRedirectUri(uint16_t port);
std::string BuildAuthorizationUrl(const COAuthClient& client, const std::string& redirectUri,
                                  const std::string& state, const std::string& challenge);

// The bodies carry a code or a refresh token: the caller wipes them when they went.
std::string BuildCodeExchangeBody(const COAuthClient& client, const std::string& code,
                                  const std::string& verifier, const std::string& redirectUri);
std::string BuildRefreshBody(const COAuthClient& client, const std::string& refreshToken);
