#pragma once
// Checking one HTTP or HTTPS target through WinINet, bounded in time and memory whatever the
// server does.
//
// Under Wine no WinINet call can be stopped from outside: closing a handle from another thread
// does not cancel a pending request, a server that sends endless header lines or a byte a
// second is never given up, and closing a request reads the rest of a long body. Each
// exchange therefore runs in a helper process of our own (TovrelProbe.exe, beside the
// program), which is ended by its handle when the exchange overruns its deadline or its memory
// bound. Helpers are kept between probes (that costs one event round trip per probe, not a
// process start), and each ends itself after a short idle time.
#include "platform/Handles_win.h"
#include "monitor/ProbeTarget.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct CProbeBounds {
    DWORD operationTimeoutMs = 10000;  // each of connect, send and receive, inside WinINet
    DWORD deadlineMs = 30000;          // the whole exchange, closing included
    // The helper process's pagefile usage; a healthy exchange keeps it under a tenth of this.
    SIZE_T helperMemoryBytes = 64 * 1024 * 1024;
    // A helper with nothing to do for this long ends itself, so that nothing of the probes
    // stays between passes.
    DWORD helperIdleMs = 30000;
};

class CProbeHelper;

// Probes through a pool of helpers. Safe from several threads at once: each probe takes a
// helper of its own. Ending the prober ends its helpers; so does the end of the process (they
// run in a job that kills them when its last handle closes).
class CHttpProber {
public:
    // helperPath: the helper program; empty means TovrelProbe.exe in the running program's folder.
    explicit CHttpProber(CProbeBounds bounds = CProbeBounds(), std::wstring helperPath = L"");
    ~CHttpProber();
    CHttpProber(const CHttpProber&) = delete;
    CHttpProber& operator=(const CHttpProber&) = delete;

    // 1 when the server sent a status line within the bounds (any status: 404, 500, a
    // redirect), 0 when it did not answer in time, refused, could not be resolved, its
    // certificate was rejected, or it overran a bound. Throws std::runtime_error when no HTTP
    // session can be opened at all or the helper cannot be started.
    int Probe(const std::string& address, const std::string& port, const std::string& kind);

    // Process ids of the idle helpers this prober keeps between probes (for tests: nothing
    // else of the probes may be left running).
    std::vector<DWORD> HelperProcessIds() const;

private:
    std::unique_ptr<CProbeHelper> TakeHelper();
    void ReturnHelper(std::unique_ptr<CProbeHelper> helper);

    const CProbeBounds m_bounds;
    const std::wstring m_helperPath;
    CHandle m_job;  // kill on close; closed after the helpers have been ended
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<CProbeHelper>> m_idle;
};

// One probe through a prober of its own, which ends with the call.
int ProbeHttpServer(std::string address, std::string port, std::string kind);
