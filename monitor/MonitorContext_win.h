#pragma once
// The monitoring as the program runs it: the worker thread, the daily account check's thread,
// the manual check, and the notifier with the program's channels (mail, box, log, tray). The
// worker's host (WorkerHost_win.h) gives them what they need of Windows; the context only
// builds and drives. The threads keep their own references, so none of it is gone while the
// worker still runs, even after the dialog and the application object have been destroyed.
//
// The dialog creates it in OnInitDialog with the program's probe and calls Start(); its check
// button calls RunManualCheck(); its log check box calls SetLogSwitch(); OnDestroy calls
// Shutdown(). Nobody waits for the worker thread, and the worker never touches the dialog's
// windows except as the owner of its message boxes.
#include "history/HistoryReader.h"
#include "monitor/HttpProbe.h"
#include "monitor/TcpProbe.h"
#include "monitor/WorkerHost_win.h"
#include "notify/BoxChannel_win.h"
#include "notify/Notifier.h"
#include "notify/StatusWindowChannel_win.h"
#include "notify/TrayChannel_win.h"
#include "settings/ProfileStore.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

struct CMailAccount;
struct CTrialSendResult;

// The id of the program's icon in the notification area, under the dialog's window.
constexpr UINT kTrayIconId = 1;

class CMonitorContext final : public std::enable_shared_from_this<CMonitorContext> {
public:
    // profile: the program's settings profile, shared with the dialog. dataFolder ends in
    // "\". appName titles the message boxes; dialog (may be null) owns them and the tray icon.
    // probe: the one through which the worker and the manual check probe, each attempt on its
    // own; tcpProbe the same for TCP targets (none: they cannot be examined).
    static std::shared_ptr<CMonitorContext> Create(std::shared_ptr<IProfileStore> profile,
                                                   std::string dataFolder, std::string appName,
                                                   HWND dialog, std::shared_ptr<IHttpProbe> probe,
                                                   std::shared_ptr<ITcpProbe> tcpProbe = nullptr);
    ~CMonitorContext();
    CMonitorContext(const CMonitorContext&) = delete;
    CMonitorContext& operator=(const CMonitorContext&) = delete;

    // A channel more, heard after the program's own; before Start().
    void AddChannel(ChannelRole role, std::shared_ptr<INoticeChannel> channel) {
        m_notifier->Add(role, std::move(channel));
    }

    // Removes what writes cut short by an earlier end left in the data folder, sets
    // g_monitorRunning to 1 and starts the worker thread; the thread's handle is closed at once.
    // False when the thread could not be started.
    bool Start() { return StartWorker(nullptr); }

    // Starts the daily account check on a thread of its own, apart from the worker's passes:
    // it looks at once and then every `stepMilliseconds` whether an account is due (see
    // RunDueAccountChecks); Shutdown ends it. `profile` is the program's, writable: each
    // account's last day is kept there. False when the thread could not be started.
    bool StartDailyAccountCheck(std::shared_ptr<IProfileStore> profile) {
        return StartAccountCheck(std::move(profile), kAccountCheckStep, nullptr);
    }

    // User-interface thread, from the dialog's destroy handler: g_monitorRunning = 0, the
    // worker's wait ends, the dialog is let go (no message is shown any more), the log switch
    // reads 0, and a log line in progress gets up to two seconds to finish.
    void Shutdown();

    // The dialog added its tray icon (just after it was first shown): balloons go to it from
    // now on, those told before it first.
    void TrayIconAdded() { m_tray->SetWindow(m_dialog); }

    // The check box "ログを残す。" as the dialog last saw it: 1 ticked, anything else not.
    void SetLogSwitch(int ticked) { m_host->SetLogSwitch(ticked == 1); }

    // The check button's work, on the user-interface thread.
    void RunManualCheck();

    // The system resumed from sleep: the interval wait ends and the worker looks for a gap.
    void OnResume() { m_host->OnResume(); }

    // The unattended mode went on (true) or off: a pass's box that holds the worker lets it
    // go, and later ones do not wait; off, they wait again.
    void ReleaseWaitingBoxes(bool release) { m_box->ReleaseWaiting(release); }

    // The kept results as the status window reads them. The reader lives as long as the
    // context does (the pointer shares its ownership); once a pass's results are written the
    // host calls ResultsKept(), and the status window reads them again.
    std::shared_ptr<IHistoryReader> History() {
        return std::shared_ptr<IHistoryReader>(shared_from_this(), &m_host->History());
    }

private:
    // The tests' seam (tests/monitor/worker/MonitorContextSeam_win.h): the replacements for
    // the boxes, the tray, the clock and the pause, the worker's thread, and a view of the host
    // and the boxes. Nothing of the program uses it.
    friend class CMonitorContextSeam;
    using AccountCheckFunction = std::function<CTrialSendResult(const CMailAccount&)>;
    static constexpr unsigned kAccountCheckStep = 60000;  // ms between two looks

    // `thread` (may be null) receives a duplicate of the worker thread's handle.
    bool StartWorker(HANDLE* thread);
    // `check` (empty: the real login) logs in to one account.
    bool StartAccountCheck(std::shared_ptr<IProfileStore> profile, unsigned stepMilliseconds,
                           AccountCheckFunction check);

    CMonitorContext(std::shared_ptr<IProfileStore> profile, std::string dataFolder,
                    std::string appName, HWND dialog, std::shared_ptr<IHttpProbe> probe,
                    std::shared_ptr<ITcpProbe> tcpProbe);
    static unsigned __stdcall WorkerThreadProc(void* param);

    const HWND m_dialog;
    const std::shared_ptr<IProfileStore> m_profile;  // writable: a refreshed sign-in
    const std::shared_ptr<CNotifier> m_notifier;
    std::shared_ptr<CBoxChannel> m_box;
    std::shared_ptr<CTrayChannel> m_tray;
    std::shared_ptr<CStatusWindowChannel> m_statusWindow;
    std::unique_ptr<CWorkerHost> m_host;
};
