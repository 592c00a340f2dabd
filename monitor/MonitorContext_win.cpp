#include "monitor/MonitorContext_win.h"

#include "mail/SendMail_win.h"
#include "monitor/AccountCheckHost_win.h"
#include "monitor/ManualCheck.h"
#include "monitor/MonitorWorker.h"
#include "notify/BoxWindows_win.h"
#include "notify/ChatChannel.h"
#include "notify/ChatPost_win.h"
#include "notify/LogChannel.h"
#include "notify/MailChannel.h"
#include "settings/ProfileKeys.h"

#include <process.h>

#include <functional>

#include <system_error>
#include <thread>

namespace {

// A log line in progress gets this long to finish when the program ends.
constexpr std::chrono::milliseconds kLogLineBound{2000};
// How long the boxes get to close at exit.
constexpr DWORD kBoxCloseBound = 2000;
// How long the chats' waiting posts get at exit, counted from the start of the shutdown.
constexpr std::chrono::milliseconds kChatFinishBound{2000};

bool MonitorStopping() { return g_monitorRunning.load() == 0; }

// The mail of a notice through every enabled account of the profile, with its sign-ins.
CMailChannel::SendFunction ProfileMail(std::shared_ptr<IProfileStore> profile) {
    return [profile](const CNoticeMail& mail, const CFailureContext* context) {
        return ::NotifyByMailAs(*profile, mail.bodyPrefix, mail.text, context,
                                mail.readable ? &*mail.readable : nullptr);
    };
}

// An option of section "Options" (1 = on) as the profile holds it when a notice is told, so
// that the options window's change takes effect at the next notice.
std::function<bool()> ProfileOption(std::shared_ptr<IProfileStore> profile, const char* key) {
    return [profile, key] {
        try {
            return profile->GetProfileInt(ProfileKeys::kOptionsSection, key, 0) == 1;
        } catch (...) {
            return false;  // a profile that cannot be read: as always
        }
    };
}

}  // namespace

std::shared_ptr<CMonitorContext> CMonitorContext::Create(std::shared_ptr<IProfileStore> profile,
                                                         std::string dataFolder,
                                                         std::string appName, HWND dialog,
                                                         std::shared_ptr<IHttpProbe> probe,
                                                         std::shared_ptr<ITcpProbe> tcpProbe) {
    return std::shared_ptr<CMonitorContext>(
        new CMonitorContext(std::move(profile), std::move(dataFolder), std::move(appName), dialog,
                            std::move(probe), std::move(tcpProbe)));
}

CMonitorContext::CMonitorContext(std::shared_ptr<IProfileStore> profile, std::string dataFolder,
                                 std::string appName, HWND dialog,
                                 std::shared_ptr<IHttpProbe> probe,
                                 std::shared_ptr<ITcpProbe> tcpProbe)
    : m_dialog(dialog),
      m_profile(std::move(profile)),
      m_notifier(std::make_shared<CNotifier>(MonitorStopping)),
      m_box(CBoxChannel::Create(appName, 0, MonitorStopping)),
      m_tray(std::make_shared<CTrayChannel>(kTrayIconId)),
      m_statusWindow(std::make_shared<CStatusWindowChannel>(dialog)) {
    m_host = std::make_unique<CWorkerHost>(m_profile, dataFolder, dialog, std::move(probe),
                                           std::move(tcpProbe), m_notifier);
    // The unattended mode's boxes: all on one thread, none left once they are closed.
    m_box->SetBoxesThatDoNotWait(CBoxWindows::Create(std::move(appName), 0, MonitorStopping));
    m_box->SetOwner(dialog);
    m_box->SetReadableFunction(ProfileOption(m_profile, ProfileKeys::kReadableMail));
    m_notifier->SetTrayNotices(ProfileOption(m_profile, ProfileKeys::kTrayNotice));
    // Inside a maintenance window only the day's log hears (notify/AlertRules.h).
    m_notifier->SetQuietFunction([profile = m_profile] {
        try {
            return MaintenanceEndNow(*profile).has_value();
        } catch (...) {
            return false;  // a profile that cannot be read holds no window
        }
    });
    // The program's channels, in the order a notice is told: a new channel is one line here.
    m_notifier->Add(kMailChannel, std::make_shared<CMailChannel>(
                                      ProfileMail(m_profile), &m_host->MailPath(),
                                      ProfileOption(m_profile, ProfileKeys::kReadableMail)));
    m_notifier->Add(kBoxChannel, m_box);
    m_notifier->Add(kLogChannel, std::make_shared<CLogChannel>([dataFolder] { return dataFolder; },
                                                               &m_host->LogGate()));
    m_notifier->Add(kTrayChannel, m_tray);
    // The chat and webhook destinations: each posts from a thread of its own and is in use
    // only while its kind is set, so that PING targets go to Kestping.exe's mode 3 then alone.
    for (int number = 1; number <= ProfileKeys::kChannelCount; ++number) {
        m_notifier->Add(kOtherChannel,
                        std::make_shared<CChatChannel>(m_profile, number, PostChatRequest,
                                                       LocalMailTimeNow, Utf8FromCp932));
    }
    // The dialog opens the status window when the unattended pass's targets go down, in place
    // of a box each, while StatusAlerts is 1 (read anew for every notice, as the options
    // window may change it at any time).
    m_notifier->Add(kStatusWindowChannel, m_statusWindow);
    const std::shared_ptr<IProfileStore> alertsProfile = m_profile;
    m_notifier->SetStatusAlertsSwitch([alertsProfile] {
        try {
            return alertsProfile->GetProfileInt(ProfileKeys::kOptionsSection,
                                                ProfileKeys::kStatusAlerts, 0) == 1;
        } catch (...) {
            return false;  // a profile that cannot be read: the boxes, as ever
        }
    });
}

CMonitorContext::~CMonitorContext() = default;

bool CMonitorContext::StartWorker(HANDLE* duplicate) {
    if (duplicate) *duplicate = nullptr;
    // Before the worker writes anything of its own.
    m_host->RemoveLeftTemporaryFiles();
    g_monitorRunning.store(1);
    auto* param = new std::shared_ptr<CMonitorContext>(shared_from_this());
    CHandle thread(reinterpret_cast<HANDLE>(
        ::_beginthreadex(nullptr, 0, WorkerThreadProc, param, 0, nullptr)));
    if (!thread) {
        delete param;
        return false;
    }
    if (duplicate) {
        ::DuplicateHandle(::GetCurrentProcess(), thread.Get(), ::GetCurrentProcess(), duplicate,
                          SYNCHRONIZE, FALSE, 0);
    }
    return true;
}

void CMonitorContext::Shutdown() {
    const auto chatDeadline = std::chrono::steady_clock::now() + kChatFinishBound;
    g_monitorRunning.store(0);
    m_host->Wake();
    // From here on the dialog may go at any moment: there is no owner left for a message.
    m_box->SetOwner(nullptr);
    m_tray->SetWindow(nullptr);
    m_statusWindow->SetOwner(nullptr);
    // Nothing the worker holds here waits for this thread, so the bound is the worst case.
    m_host->LogGate().WaitForLineInProgress(kLogLineBound);
    m_box->CloseAll(kBoxCloseBound);
    // The chats have posted meanwhile; what still waits gets the rest of their bound.
    m_notifier->FinishBy(chatDeadline);
    m_host->StopRecording();
    try {
        if (UnattendedMode(*m_profile)) m_host->MarkEndedByExit();
    } catch (...) {
        // A profile that cannot be read: the next start may tell of a gap, which is the safe side.
    }
}

void CMonitorContext::RunManualCheck() { ::RunManualCheck(*m_host); }

bool CMonitorContext::StartAccountCheck(std::shared_ptr<IProfileStore> profile,
                                        unsigned stepMilliseconds, AccountCheckFunction check) {
    if (!profile) return false;
    const std::shared_ptr<CMonitorContext> self = shared_from_this();
    try {
        std::thread([self, profile, stepMilliseconds, check]() noexcept {
            try {
                CAccountCheckHost host(*self->m_host, profile, check);
                do {
                    if (host.Stopping()) break;
                    RunDueAccountChecks(host);
                } while (self->m_host->WaitOrShutdown(stepMilliseconds));
            } catch (...) {
                // Nothing may leave a thread's entry; the check ends, and says so.
                TellCutShort(*self->m_host, NoticeOccasion::kPass, "メールアカウントの毎日の確認");
            }
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

unsigned __stdcall CMonitorContext::WorkerThreadProc(void* param) {
    std::unique_ptr<std::shared_ptr<CMonitorContext>> handed(
        static_cast<std::shared_ptr<CMonitorContext>*>(param));
    const std::shared_ptr<CMonitorContext> context = std::move(*handed);
    handed.reset();
    try {
        return MonitorLoop(*context->m_host);
    } catch (...) {
        // Nothing may leave a thread's entry; the watching ends, and says so.
        TellCutShort(*context->m_host, NoticeOccasion::kPass, "監視のスレッド");
        return 1;
    }
}
