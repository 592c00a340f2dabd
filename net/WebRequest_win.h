#pragma once
// One HTTP request to a web service (a chat's webhook, Microsoft Graph), bounded in time and in
// size, over TLS with the certificate checked against the system's trust store and the
// server's name (plain http only where the caller allows it). Redirects are never followed.
#include "net/WebExchange.h"

// Sends `request` and reads its answer within the bounds. The request's copy on the wire is
// wiped when sent. Runs on the caller's thread (it waits); nothing of it outlives the call.
CWebAnswer SendWebRequest(const CWebRequest& request);
// A short English name of an answer's kind, for a log of the program's own (never the body).
const char* WebAnswerKindName(CWebAnswer::Kind kind);
