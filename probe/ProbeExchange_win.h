#pragma once
// One probe's exchange through WinINet, in the calling thread: session, connection, GET
// request and send, with the options the probe always uses. Under Wine nothing bounds it once
// a peer keeps sending, so the program runs it in a helper process (HttpProber_win.cpp); the
// benchmark runs it in-process as the baseline.
#include "platform/Handles_win.h"
#include "platform/UserAgent.h"
#include "monitor/ProbeTarget.h"
#include "notify/FailureCause.h"

#include <windows.h>

#include <string>

class CProbeExchange {
public:
    enum class Outcome { kNoSession, kNotAnswered, kAnswered };

    // Each of connect, send and receive may take operationTimeoutMs; the server, request target
    // and port are those of a reachable target. `agent` names the asker (UserAgent.h).
    // `connected` (may be null) is set to 1, interlocked, as soon as WinINet tells that the
    // connection to the server is made.
    Outcome Run(const std::wstring& server, const std::wstring& object, uint16_t port, bool secure,
                DWORD operationTimeoutMs, const wchar_t* agent = kProbeUserAgent,
                volatile LONG* connected = nullptr);

    // After kNotAnswered: why, as far as WinINet told (kUnknown where it did not); after
    // kNoSession, kHelperNotStarted.
    FailureCause Cause() const { return m_cause; }

    // After kAnswered: whether closing would read more of the body than it may.
    bool ClosingMayReadBody() const;

    // After kAnswered over HTTPS: when the certificate that the server sent in this exchange
    // (its own, not its authority's) ends, as a FILETIME in UTC; false when it cannot tell.
    bool LeafCertificateExpiry(FILETIME& expiry) const;

    // Request, connection, session, in that order. The destructor does the same.
    void Close();

private:
    std::string QueryHeader(DWORD query) const;
    Outcome NotAnswered(FailureCause cause) {
        m_cause = cause;
        return Outcome::kNotAnswered;
    }

    FailureCause m_cause = FailureCause::kUnknown;

    CInternetHandle m_session;
    CInternetHandle m_connection;
    CInternetHandle m_request;
};
