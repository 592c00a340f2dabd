#pragma once
// What the monitoring worker needs of the program, held apart from the main dialog: the
// worker thread keeps its own reference, so none of it is gone while the worker still runs,
// even after the dialog and the application object have been destroyed at exit.
//
// The dialog creates it in OnInitDialog and calls Start(); its check button calls
// RunManualCheck(); its log check box calls SetLogSwitch(); OnDestroy calls Shutdown(). Nobody
// waits for the worker thread, and the worker never touches the dialog's windows except as
// the owner of its message boxes.
#include "platform/Handles_win.h"
#include "monitor/LogLineGate.h"
#include "monitor/MonitorWorker.h"
#include "monitor/Probe.h"
#include "settings/ProfileStore.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class CMonitorContext final : public IMonitorHost,
                              public std::enable_shared_from_this<CMonitorContext> {
public:
    // profile: the program's settings profile, shared with the dialog. dataFolder ends in
    // "\". appName titles the message boxes; dialog (may be null) owns them.
    static std::shared_ptr<CMonitorContext> Create(std::shared_ptr<const IProfileStore> profile,
                                                   std::string dataFolder, std::string appName,
                                                   HWND dialog);
    ~CMonitorContext() override;
    CMonitorContext(const CMonitorContext&) = delete;
    CMonitorContext& operator=(const CMonitorContext&) = delete;

    // Replacements for tests; set them before Start().
    using MessageFunction = std::function<void(HWND owner, const std::string& text)>;
    using PauseFunction = std::function<void(unsigned milliseconds)>;
    void SetMessageFunction(MessageFunction show) { m_showMessage = std::move(show); }
    void SetPauseFunction(PauseFunction pause) { m_pause = std::move(pause); }

    // Sets g_monitorRunning to 1 and starts the worker thread; the thread's handle is closed
    // at once (a test may ask for a duplicate). False when the thread could not be started.
    bool Start(HANDLE* duplicateForTest = nullptr);

    // User-interface thread, from the dialog's destroy handler: g_monitorRunning = 0, the
    // worker's wait ends, the dialog is let go (no message is shown any more), the log switch
    // reads 0, and a log line in progress gets up to two seconds to finish.
    void Shutdown();

    // The check box "ログを残す。" as the dialog last saw it: 1 ticked, 0 not.
    void SetLogSwitch(int ticked) { m_logSwitch.store(ticked == 1 ? 1 : 0); }

    // The check button's work, on the user-interface thread.
    void RunManualCheck();

    // IMonitorHost
    const IProfileStore& Profile() const override { return *m_profile; }
    bool WaitInterval(uint64_t milliseconds) override;
    void Pause(unsigned milliseconds) override;
    bool Stopping() const override;
    std::vector<std::string> ReadTargetList() override;
    int LogSwitch() override;
    int ProbeHttpServer(const std::string& address, const std::string& port,
                        const std::string& kind) override;
    void NotifyByMail(const std::string& address) override;
    void ShowMessage(const std::string& text) override;
    void RunPingProgram(const std::string& mode, const std::string& kind,
                        const std::string& address, int logFlag) override;
    void WriteResultLog(int succeeded, const std::string& line) override;

private:
    CMonitorContext(std::shared_ptr<const IProfileStore> profile, std::string dataFolder,
                    std::string appName, HWND dialog);

    const std::shared_ptr<const IProfileStore> m_profile;
    const std::string m_dataFolder;
    const std::string m_appName;
    std::atomic<HWND> m_dialog;
    std::atomic<int> m_logSwitch{0};
    CHandle m_shutdownEvent;  // manual reset, set by Shutdown(): it wakes the waits
    CLogLineGate m_logGate{g_monitorRunning};
    CHttpProber m_prober;  // the worker and the manual check probe through it, each its own helper
    MessageFunction m_showMessage;
    PauseFunction m_pause;
};

// The worker thread's entry (_beginthreadex); param is a heap-held
// std::shared_ptr<CMonitorContext>, which the thread takes over.
unsigned __stdcall MonitorThreadProc(void* param);
