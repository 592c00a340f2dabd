#pragma once
// What the monitoring worker needs of the program, held apart from the main dialog: the
// worker thread keeps its own reference, so none of it is gone while the worker still runs,
// even after the dialog and the application object have been destroyed at exit.
//
// The dialog creates it in OnInitDialog with the program's probe and calls Start(); its check
// button calls RunManualCheck(); its log check box calls SetLogSwitch(); OnDestroy calls
// Shutdown(). Nobody waits for the worker thread, and the worker never touches the dialog's
// windows except as the owner of its message boxes.
#include "platform/Handles_win.h"
#include "monitor/CertificateWarning.h"
#include "monitor/DailyAccountCheck.h"
#include "monitor/HttpProbe.h"
#include "monitor/LogLineGate.h"
#include "monitor/MonitorWorker.h"
#include "monitor/TcpProbe.h"
#include "monitor/WatchState.h"
#include "settings/ProfileStore.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Posted to the dialog after every completed pass with the mode for watching while nobody is
// at the desk: wParam is the number of targets down now.
constexpr UINT WM_TARGETS_DOWN = WM_APP + 40;

// The worker's run flag, the context's stop channel with the shutdown event beside it: 0 when
// the program loads, 1 from Start() on, 0 from Shutdown() on. Only the context writes it (tests
// stand in for Start() by setting it); Stopping() and the log gate read it. The worker itself
// never reads it: it asks the host.
extern std::atomic<int> g_monitorRunning;

class CMonitorContext final : public IMonitorHost,
                              public std::enable_shared_from_this<CMonitorContext> {
public:
    // profile: the program's settings profile, shared with the dialog. dataFolder ends in
    // "\". appName titles the message boxes; dialog (may be null) owns them. probe: the one
    // through which the worker and the manual check probe, each attempt on its own; tcpProbe
    // the same for TCP targets (none: they cannot be examined).
    static std::shared_ptr<CMonitorContext> Create(std::shared_ptr<IProfileStore> profile,
                                                   std::string dataFolder, std::string appName,
                                                   HWND dialog, std::shared_ptr<IHttpProbe> probe,
                                                   std::shared_ptr<ITcpProbe> tcpProbe = nullptr);
    ~CMonitorContext() override;
    CMonitorContext(const CMonitorContext&) = delete;
    CMonitorContext& operator=(const CMonitorContext&) = delete;

    // Replacements for tests; set them before Start().
    using MessageFunction = std::function<void(HWND owner, const std::string& text)>;
    using PauseFunction = std::function<void(unsigned milliseconds)>;
    using ClockFunction = std::function<UtcSeconds()>;
    void SetMessageFunction(MessageFunction show) { m_showMessage = std::move(show); }
    void SetPauseFunction(PauseFunction pause) { m_pause = std::move(pause); }
    // What Now() reads instead of the system's clock; the local time zone stays the system's.
    void SetClockFunction(ClockFunction clock) { m_clock = std::move(clock); }
    // Where Kestping.exe is looked for (code page 932, no trailing "\"); by default the
    // running program's folder.
    void SetKestpingFolder(std::string folder) { m_kestpingFolder = std::move(folder); }

    // Sets g_monitorRunning to 1 and starts the worker thread; the thread's handle is closed
    // at once (a test may ask for a duplicate). False when the thread could not be started.
    bool Start(HANDLE* duplicateForTest = nullptr);

    // Starts the daily account check on a thread of its own, apart from the worker's passes:
    // it looks at once and then every `stepMilliseconds` whether an account is due (see
    // RunDueAccountChecks); Shutdown ends it. `profile` is the program's, writable: each
    // account's last day is kept there. False when the thread could not be started.
    using AccountCheckFunction = std::function<CTrialSendResult(const CMailAccount&)>;
    bool StartDailyAccountCheck(std::shared_ptr<IProfileStore> profile,
                                unsigned stepMilliseconds = 60000,
                                AccountCheckFunction checkForTest = nullptr);

    // User-interface thread, from the dialog's destroy handler: g_monitorRunning = 0, the
    // worker's wait ends, the dialog is let go (no message is shown any more), the log switch
    // reads 0, and a log line in progress gets up to two seconds to finish.
    void Shutdown();

    // The check box "ログを残す。" as the dialog last saw it: 1 ticked, anything else not.
    void SetLogSwitch(int ticked) { m_logSwitch.store(ticked == 1); }

    // The check button's work, on the user-interface thread.
    void RunManualCheck();

    // The system resumed from sleep: the interval wait ends and the worker looks for a gap.
    void OnResume();

    // Open boxes that do not wait (a test's view).
    size_t OpenBoxCount();

    // IMonitorHost
    const IProfileStore& Profile() const override { return *m_profile; }
    bool WaitInterval(uint64_t milliseconds) override;
    void Pause(unsigned milliseconds) override;
    bool Stopping() const override;
    CTargetList ReadTargetList() override;
    bool LogSwitch() override;
    ProbeResult ProbeHttpServer(const MonitorTarget& target,
                                std::optional<UtcSeconds>* leafExpiry) override;
    using IMonitorHost::ProbeHttpServer;
    ProbeResult ProbeTcpServer(const MonitorTarget& target) override;
    void NotifyByMail(const std::string& address, const CFailureContext& context) override;
    void NotifyCertificateByMail(const std::string& text, const CFailureContext& context) override;
    CMailTime LocalTimeNow() override;
    void ShowMessage(const std::string& text) override;
    PingRun RunPingProgram(KestpingMode mode, const MonitorTarget& target, bool logSwitch) override;
    void WriteResultLog(bool answered, const std::string& line) override;
    UtcSeconds Now() override;
    LocalTime LocalTimeAt(UtcSeconds moment) override;
    // Kept in the data folder's CertWarn.txt, replaced in one step at every change; a file
    // that is not of its form is replaced, not trusted.
    bool ClaimCertificateWarning(const std::string& line, const std::string& today) override;
    void WriteCertificateLog(const std::string& text) override;
    void TellUnexamined(Unexamined what) override;
    WaitEnd WaitIntervalOrResume(uint64_t milliseconds) override;
    void ShowMessageWithoutWaiting(const std::string& key, const std::string& text) override;
    LocalTime LocalNow() override;
    void WriteResultLogAt(LogMark mark, const std::string& line, const LocalTime& when) override;
    void NotifyRecoveryByMail(const std::string& address, const CFailureContext& context) override;
    std::set<std::string> LoadDownTargets() override;
    void StoreDownTargets(const std::set<std::string>& down) override;
    void PassCompleted(size_t downCount) override;
    uint64_t ReportGap(GapCause cause, uint64_t intervalMilliseconds) override;

private:
    struct CBox {
        std::string key;
        std::string text;
        CHandle thread;
        DWORD threadId = 0;
        std::atomic<bool> closed{false};
    };
    static unsigned __stdcall BoxThreadProc(void* param);
    void CloseBoxes();
    CWatchState ReadState();
    void WriteState(const CWatchState& state);
    std::string StatePath() const;
    CMonitorContext(std::shared_ptr<IProfileStore> profile, std::string dataFolder,
                    std::string appName, HWND dialog, std::shared_ptr<IHttpProbe> probe,
                    std::shared_ptr<ITcpProbe> tcpProbe);
    std::string KestpingFolder() const;
    std::string CertificateStatePath() const;
    class CAccountCheckHost;

    const std::shared_ptr<IProfileStore> m_profile;  // writable: a refreshed sign-in
    const std::string m_dataFolder;
    const std::string m_appName;
    std::atomic<HWND> m_dialog;
    std::atomic<bool> m_logSwitch{false};
    CHandle m_shutdownEvent;  // manual reset, set by Shutdown(): it wakes the waits
    CLogLineGate m_logGate{g_monitorRunning};
    const std::shared_ptr<IHttpProbe> m_probe;
    const std::shared_ptr<ITcpProbe> m_tcpProbe;
    // Whether the user has been told, in this run, that HTTP, PING or TCP targets go
    // unexamined.
    std::atomic<bool> m_toldHttpUnexamined{false};
    std::atomic<bool> m_toldPingUnexamined{false};
    std::atomic<bool> m_toldTcpUnexamined{false};
    // The certificate warnings' state file as read once, then as written.
    std::mutex m_warningsLock;
    bool m_warningsRead = false;
    CCertificateWarnings m_warnings;
    std::string m_kestpingFolder;
    MessageFunction m_showMessage;
    PauseFunction m_pause;
    ClockFunction m_clock;
    // Failure mails share it; the daily account check takes it alone. Back-up and gap notices
    // are mails of the same accounts and share it too.
    CMailPathLock m_mailPath;

    CHandle m_resumeEvent;  // auto reset, set by OnResume()
    std::mutex m_boxMutex;  // guards m_boxes
    std::vector<std::shared_ptr<CBox>> m_boxes;
    std::mutex m_stateMutex;  // one reader-writer of the state file at a time
};

// The worker thread's entry (_beginthreadex); param is a heap-held
// std::shared_ptr<CMonitorContext>, which the thread takes over.
unsigned __stdcall MonitorThreadProc(void* param);
