#pragma once
// Checking one HTTP or HTTPS target through WinINet, bounded in time and memory whatever the
// server does.
//
// Under Wine no WinINet call can be stopped from outside: closing a handle from another thread
// does not cancel a pending request, a server that sends endless header lines or a byte a
// second is never given up, and closing a request reads the rest of a long body. Each
// exchange therefore runs in a helper process: a second copy of the program's own file in its
// helper mode (ProbeHelper_win.h). A helper carries up to kSlotsPerHelper exchanges at once,
// each on a slot and a thread of its own, so that a pass's 64 probes in flight hold 8
// processes, not 64. An exchange that overruns its connect bound or its deadline is given up
// at that bound and its helper ended as soon as no other exchange runs on it; at the memory
// bound the helper is ended at once and the other exchanges on it asked again elsewhere,
// within their own deadlines. Helpers are kept between probes (that costs one event round
// trip per probe, not a process start), and each ends itself after a short idle time.
#include "platform/Handles_win.h"
#include "monitor/HttpProbe.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct CProbeBounds {
    DWORD operationTimeoutMs = 10000;  // each of connect, send and receive, inside WinINet
    DWORD deadlineMs = 30000;          // the whole exchange, closing included
    // The connection must be made within this, or the helper is ended: Wine ignores WinINet's
    // connect time-out and gives up a server whose connection requests go unanswered only
    // after some 135 s, which the deadline would cut at 30 s of every attempt.
    DWORD connectBoundMs = 10000;
    // The helper process's pagefile usage; a helper with all its slots busy with healthy
    // exchanges keeps it under a third of this.
    SIZE_T helperMemoryBytes = 64 * 1024 * 1024;
    // A helper with nothing to do for this long ends itself, so that nothing of the probes
    // stays between passes.
    DWORD helperIdleMs = 30000;
};

class CProbeHelper;

// How one attempt went, beyond its result: whether the helper told that the connection was
// made, and whether the probe ended the attempt because it was not made within the connect
// bound.
struct CProbeReport {
    bool connected = false;
    bool endedAtConnectBound = false;
};

// Probes through a pool of helpers. Safe from several threads at once: each probe takes a
// helper of its own. Ending the prober ends its helpers; so does the end of the process (they
// run in a job that kills them when its last handle closes).
class CHttpProber final : public IHttpProbe {
public:
    // helperProgram: the program whose helper mode runs the exchanges; empty means the running
    // program's own file, which must then call RunAsProbeHelper() first thing.
    explicit CHttpProber(CProbeBounds bounds = CProbeBounds(), std::wstring helperProgram = L"");
    ~CHttpProber() override;
    CHttpProber(const CHttpProber&) = delete;
    CHttpProber& operator=(const CHttpProber&) = delete;

    // kAnswered when the server sent a status line within the bounds (any status: 404, 500, a
    // redirect); kNotAnswered when it did not answer in time, refused, could not be resolved,
    // its certificate was rejected, it overran a bound, or there is nothing to connect to;
    // kCouldNotProbe when no helper can be started or no HTTP session opened at all. The end
    // of an answered HTTPS server's certificate comes back through the helper's page, and so
    // does why a server did not answer, from the WinINet error of the helper's exchange; an
    // exchange that overran the deadline or the memory bound timed out, and one that could
    // not be asked at all gives kHelperNotStarted.
    ProbeResult Probe(const ProbeTarget& target, std::optional<UtcSeconds>* leafExpiry,
                      FailureCause* cause) override;
    using IHttpProbe::Probe;
    // The same, with how the attempt went in `report` (may be null).
    ProbeResult ProbeReporting(const ProbeTarget& target, std::optional<UtcSeconds>* leafExpiry,
                               FailureCause* cause, CProbeReport* report);

private:
    // The tests' view of the helpers kept (tests/support/ProberSeam_win.h).
    friend class CProberSeam;
    // Process ids of the helpers this prober keeps for its probes.
    std::vector<DWORD> HelperProcessIds() const;

    struct CHelperSlot {
        std::shared_ptr<CProbeHelper> helper;
        DWORD slot = 0;
    };
    // A free slot of a kept helper, or of a helper started for it; false when none can start.
    bool TakeSlot(CHelperSlot& taken);
    bool ClaimKept(CHelperSlot& taken);  // with m_lock held

    const CProbeBounds m_bounds;
    const std::wstring m_helperProgram;
    CHandle m_job;  // kill on close; closed after the helpers have been ended
    mutable std::mutex m_lock;
    std::mutex m_startLock;  // one helper start at a time
    std::vector<std::shared_ptr<CProbeHelper>> m_helpers;
};

// One probe through a prober of its own, which ends with the call.
ProbeResult ProbeHttpServer(const ProbeTarget& target);
