#pragma once
// What the worker, the manual check and the daily account check need of Windows: the list
// file, the probes, Kestping.exe, the waits on the shutdown and resume events, the clock, the
// certificate warnings' and the watching's state files, the heartbeat. It tells nothing
// itself: every notice goes to the notifier it was given. The context (MonitorContext_win.h)
// builds it and drives the threads that use it; this host never calls back into the context.
#include "history/ResultRecorder.h"
#include "mail/MailPathLock.h"
#include "monitor/CertificateWarning.h"
#include "monitor/HttpProbe.h"
#include "monitor/MonitorWorker.h"
#include "monitor/TcpProbe.h"
#include "monitor/StateFile.h"
#include "monitor/WatchState.h"
#include "notify/LogLineGate.h"
#include "notify/Notifier.h"
#include "platform/Handles_win.h"
#include "settings/ProfileStore.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

// Posted to the dialog after every completed pass with the mode for watching while nobody is
// at the desk: wParam is the number of targets down now.
constexpr UINT WM_TARGETS_DOWN = WM_APP + 40;
// Posted to the dialog once the results of a pass, or of the manual check, have been kept in
// the history (CWorkerHost::ResultsKept): the status window reads them again, so that it
// follows each pass as it happens.
constexpr UINT WM_RESULTS_KEPT = WM_APP + 41;

// The worker's run flag, the context's stop channel with the shutdown event beside it: 0 when
// the program loads, 1 from the context's Start() on, 0 from its Shutdown() on. Only the
// context writes it (tests stand in for Start() by setting it); Stopping(), the notifier and
// the log gate read it. The worker itself never reads it: it asks the host.
extern std::atomic<int> g_monitorRunning;

// The end (minutes of the day) of the maintenance window ("Options" "Maintenance") the local
// time now lies in; none outside every window.
std::optional<int> MaintenanceEndNow(const IProfileStore& profile);

class CWorkerHost final : public IMonitorHost {
public:
    using PauseFunction = std::function<void(unsigned milliseconds)>;
    using ClockFunction = std::function<UtcSeconds()>;

    // profile: the program's settings profile (writable: a refreshed sign-in is stored back).
    // dataFolder ends in "\". dialog (may be null) hears of every completed unattended pass.
    CWorkerHost(std::shared_ptr<IProfileStore> profile, std::string dataFolder, HWND dialog,
                std::shared_ptr<IHttpProbe> probe, std::shared_ptr<ITcpProbe> tcpProbe,
                std::shared_ptr<CNotifier> notifier);
    ~CWorkerHost() override;
    CWorkerHost(const CWorkerHost&) = delete;
    CWorkerHost& operator=(const CWorkerHost&) = delete;

    // The check box "ログを残す。" as the dialog last saw it.
    void SetLogSwitch(bool ticked) { m_logSwitch.store(ticked); }
    // Shutdown: every wait ends, the dialog is let go, the log switch reads off.
    void Wake();
    // Whatever keeps the results calls it from any thread once a pass's or the manual
    // check's results are written: the dialog hears WM_RESULTS_KEPT. Nothing after Wake().
    void ResultsKept();
    // The system resumed from sleep: the interval wait ends and the worker looks for a gap.
    void OnResume();
    // The next start knows the program was ended, not killed (the unattended mode's gap rule).
    void MarkEndedByExit();
    // Waits on the shutdown event; false when shutdown came first.
    bool WaitOrShutdown(DWORD milliseconds);
    // At start: the temporary files that state and list writes left behind when a copy of the
    // program was ended in the middle of one (RemoveLeftTemporaryFiles) go.
    void RemoveLeftTemporaryFiles();

    // The kept results, as the status window and the CSV export read them.
    IHistoryReader& History() { return *m_recorder; }
    // At exit: what waits in memory gets one more try, the removal of old results ends.
    void StopRecording() { m_recorder->Stop(); }

    CMailPathLock& MailPath() { return m_mailPath; }
    CLogLineGate& LogGate() { return m_logGate; }
    std::shared_ptr<IProfileStore> WritableProfile() const { return m_profile; }

    // IMonitorHost
    const IProfileStore& Profile() const override { return *m_profile; }
    bool WaitInterval(uint64_t milliseconds) override;
    void Pause(unsigned milliseconds) override;
    bool Stopping() const override;
    CTargetList ReadTargetList() override;
    bool LogSwitch() override { return m_logSwitch.load(); }
    ProbeResult ProbeHttpServer(const MonitorTarget& target, std::optional<UtcSeconds>* leafExpiry,
                                FailureCause* cause) override;
    using IMonitorHost::ProbeHttpServer;
    ProbeResult ProbeTcpServer(const MonitorTarget& target, FailureCause* cause) override;
    CMailTime LocalTimeNow() override;
    PingRun RunPingProgram(KestpingMode mode, const MonitorTarget& target, bool logSwitch) override;
    std::string KestpingFolder() const override;
    CNotifier& Notifier() override { return *m_notifier; }
    UtcSeconds Now() override;
    LocalTime LocalTimeAt(UtcSeconds moment) override;
    // Kept in the data folder's CertWarn.txt, replaced in one step at every change; a file
    // that is not of its form is replaced, not trusted.
    bool ClaimCertificateWarning(const std::string& line, const std::string& today) override;
    WaitEnd WaitIntervalOrResume(uint64_t milliseconds) override;
    LocalTime LocalNow() override;
    std::set<std::string> LoadDownTargets() override;
    void StoreDownTargets(const std::set<std::string>& down) override;
    void PassCompleted(size_t downCount) override;
    uint64_t ReportGap(GapCause cause, uint64_t intervalMilliseconds) override;
    // Parents.txt in the data folder, read as the list is.
    std::map<std::string, std::string> ReadParents(
        const std::vector<std::string>& listedLines) override;
    // In the state file, in both modes.
    CAlertState LoadAlertState() override;
    void StoreAlertState(const CAlertState& state) override;
    // History.db in the data folder and the metrics file (CResultRecorder), as "HistoryDays"
    // and "MetricsFile" say at the start of each pass and check.
    bool KeepsResults() override;
    void RecordResult(const MonitorTarget& target, const CTargetResult& result,
                      bool ofPass) override;
    void WriteResults() override;
    void PassEnded(double durationSeconds, bool whole) override;

private:
    // The tests' seam (tests/monitor/worker/MonitorContextSeam_win.h) replaces the clock, the
    // pause and Kestping's folder before the worker starts.
    friend class CMonitorContextSeam;

    // A moment as the mail tells it: the local calendar time and the zone's offset then.
    CMailTime MailTimeAt(UtcSeconds moment);
    // The recorder's troubles, told once per run in the log and the tray.
    void TellRecordingTrouble(RecorderTrouble trouble, const std::string& detail);
    // The state is not kept (a folder where the file should be): told once per run in the
    // log and the tray, since otherwise the down targets and the gaps are forgotten unseen.
    void TellStateNotKept();
    std::string StatePath() const;
    std::string CertificateStatePath() const;

    const std::shared_ptr<IProfileStore> m_profile;
    const std::string m_dataFolder;
    std::atomic<HWND> m_dialog;
    std::atomic<bool> m_logSwitch{false};
    CHandle m_shutdownEvent;  // manual reset, set by Wake(): it ends the waits
    CHandle m_resumeEvent;    // auto reset, set by OnResume()
    CLogLineGate m_logGate{g_monitorRunning};
    const std::shared_ptr<IHttpProbe> m_probe;
    const std::shared_ptr<ITcpProbe> m_tcpProbe;
    const std::shared_ptr<CNotifier> m_notifier;
    // The certificate warnings' state file as read once, then as written.
    std::mutex m_warningsLock;
    bool m_warningsRead = false;
    CCertificateWarnings m_warnings;
    // Where Kestping.exe is looked for (no trailing "\"); empty: the program's folder.
    std::string m_kestpingFolder;
    PauseFunction m_pause;  // empty: a wait on the shutdown event
    // The one clock every moment is read from (Now()); the system's, but for the tests' seam.
    // The local time zone is always the system's.
    ClockFunction m_clock;
    // Failure mails share it; the daily account check takes it alone. A running Kestping.exe,
    // which may mail, holds it too.
    CMailPathLock m_mailPath;
    CStateFile m_stateFile;  // WatchState.txt, one reader-writer at a time
    std::unique_ptr<CResultRecorder> m_recorder;
};
