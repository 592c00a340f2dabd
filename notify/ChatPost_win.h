#pragma once
// A chat's post through the web request: HTTPS with the certificate checked (http:// only for
// the webhook kind), 10 s to connect, 15 s in all, at most 64 KiB of answer, no redirect
// followed. Runs on the caller's thread: the chat channel's own, or the window's test.
#include "notify/ChatPayload.h"

CChatAnswer PostChatRequest(const CChatRequest& request);
