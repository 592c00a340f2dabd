#pragma once
// The program's one way to a WinINet session: the agent it names itself by, the time-outs of
// every connect, send and receive, and a single connect try. Only the HTTP probe's helper
// process uses WinINet (a process can bound what no thread can stop); everything that must end
// with its bound inside the program goes over Net_win.h.
#include "platform/Handles_win.h"
#include "platform/UserAgent.h"

#include <windows.h>

struct CInternetTimeouts {
    DWORD connectMs = 10000;
    DWORD sendMs = 10000;
    DWORD receiveMs = 10000;
};

// Sets the time-outs (and one connect try) on a session, connection or request handle; each
// handle takes them from its parent only when it is made, so a request is given them again.
void SetInternetTimeouts(HINTERNET handle, const CInternetTimeouts& timeouts);

// A session with the system's proxy settings, `agent` and the time-outs; empty when WinINet
// cannot open one.
CInternetHandle OpenInternetSession(const wchar_t* agent, const CInternetTimeouts& timeouts);
