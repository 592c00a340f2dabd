#pragma once
// What the profile keeps of a sign-in, protected like the password ("OAuthToken1" ...): the
// refresh token, the access token and its end; when the access token is due, and the record
// after a good answer.
#include "auth/TokenAnswer.h"

#include <cstdint>
#include <string>

class IProfileStore;

struct COAuthTokenRecord {
    COAuthTokenRecord() = default;
    COAuthTokenRecord(const COAuthTokenRecord&) = default;
    COAuthTokenRecord& operator=(const COAuthTokenRecord&) = default;
    ~COAuthTokenRecord();

    std::string refreshToken;
    std::string accessToken;
    int64_t expiresAt = 0;  // seconds since 1970 (UTC)
};
// The record as text; it holds both tokens, so the caller wipes it.
std::string SerializeTokenRecord(const COAuthTokenRecord& record);
// false for anything that is not a record with a refresh token.
bool ParseTokenRecord(const std::string& text, COAuthTokenRecord& record);
// An access token is used only while it has more than this left.
constexpr int64_t kAccessTokenMarginSeconds = 300;
bool AccessTokenDue(const COAuthTokenRecord& record, int64_t now);
// The record after a good answer: the new access token, its end, and the refresh token the
// answer brought (or the old one when it brought none).
COAuthTokenRecord ApplyTokenAnswer(const COAuthTokenRecord& old, const CTokenAnswer& answer,
                                   int64_t now);

bool ReadTokenRecord(const IProfileStore& profile, int index, COAuthTokenRecord& record);
bool WriteTokenRecord(IProfileStore& profile, int index, const COAuthTokenRecord& record);
