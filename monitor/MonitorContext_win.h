#pragma once
// What the monitoring worker needs of the program, held apart from the main dialog: the
// worker thread keeps its own reference, so none of it is gone while the worker still runs,
// even after the dialog and the application object have been destroyed at exit.
//
// The dialog creates it in OnInitDialog and calls Start(); its check button calls
// RunManualCheck(); OnDestroy calls Shutdown(). Nobody waits for the worker thread.
#include "platform/Handles_win.h"
#include "monitor/LogLineGate.h"
#include "monitor/MonitorWorker.h"
#include "settings/ProfileStore.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class CMonitorContext final : public IMonitorHost,
                              public std::enable_shared_from_this<CMonitorContext> {
public:
    // profile: the program's own settings profile (not the application object).
    // dataFolder ends in "\". appName titles the message boxes. dialog owns them; logCheckBox
    // is check box 1034. Either window may be null.
    static std::shared_ptr<CMonitorContext> Create(std::unique_ptr<IProfileStore> profile,
                                                   std::string dataFolder, std::string appName,
                                                   HWND dialog, HWND logCheckBox);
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
    // worker's wait ends, the windows are let go (the log switch then reads as unchecked and
    // no message is shown), and a log line in progress gets up to two seconds to finish.
    void Shutdown();

    // The check button's work, on the user-interface thread.
    void RunManualCheck();

    const std::string& DataFolder() const { return m_dataFolder; }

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
    CMonitorContext(std::unique_ptr<IProfileStore> profile, std::string dataFolder,
                    std::string appName, HWND dialog, HWND logCheckBox);

    const std::unique_ptr<IProfileStore> m_profile;
    const std::string m_dataFolder;
    const std::string m_appName;
    std::atomic<HWND> m_dialog;
    std::atomic<HWND> m_logCheckBox;
    CHandle m_shutdownEvent;  // manual reset, set by Shutdown()
    std::atomic<bool> m_shutDown{false};
    CLogLineGate m_logGate;
    MessageFunction m_showMessage;
    PauseFunction m_pause;
};

// The worker thread's entry (_beginthreadex); param is a heap-held
// std::shared_ptr<CMonitorContext>, which the thread takes over.
unsigned __stdcall MonitorThreadProc(void* param);
