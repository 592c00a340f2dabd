#pragma once
// One probe's exchange through WinINet, in the calling thread: session, connection, GET
// request and send, with the options the probe always uses. Under Wine nothing bounds it once
// a peer keeps sending, so the program runs it in a helper process (HttpProber_win.cpp); the
// benchmark runs it in-process as the baseline.
#include "platform/Handles_win.h"
#include "monitor/ProbeTarget.h"

#include <windows.h>

#include <string>

class CProbeExchange {
public:
    enum class Outcome { kNoSession, kNotAnswered, kAnswered };

    // Each of connect, send and receive may take operationTimeoutMs; the server, request target
    // and port are those of a reachable target.
    Outcome Run(const std::wstring& server, const std::wstring& object, uint16_t port, bool secure,
                DWORD operationTimeoutMs);

    // After kAnswered: whether closing would read more of the body than it may.
    bool ClosingMayReadBody() const;

    // Request, connection, session, in that order. The destructor does the same.
    void Close();

private:
    std::string QueryHeader(DWORD query) const;

    CInternetHandle m_session;
    CInternetHandle m_connection;
    CInternetHandle m_request;
};
