#include "monitor/MonitorContext_win.h"

#include "platform/Cp932Text_win.h"
#include "platform/ModulePath_win.h"
#include "mail/SendMail_win.h"
#include "mail/TrialSend.h"
#include "monitor/ManualCheck.h"
#include "monitor/PingProgram.h"
#include "monitor/ResultLog.h"
#include "monitor/TargetFile.h"
#include "settings/ProfileKeys.h"

#include <process.h>

#include <algorithm>
#include <ctime>
#include <system_error>
#include <thread>

std::atomic<int> g_monitorRunning{0};

namespace {

// A log line in progress gets this long to finish when the program ends.
constexpr std::chrono::milliseconds kLogLineBound{2000};
// WaitForSingleObject takes at most this much at once (INFINITE is one more).
constexpr uint64_t kLongestSingleWait = 0xFFFFFFFEu;
// 100-ns steps from 1601 to 1970, and per second.
constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;
constexpr uint64_t kFileTimePerSecond = 10000000ull;

void ShowExclamation(HWND owner, const std::string& title, const std::string& text) {
    // The worker may not have looked at its message queue for many seconds (probes, mail);
    // looking now keeps the system from taking the new box for a window that hangs.
    MSG pending;
    ::PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE);
    ::MessageBoxW(owner, WideFromCp932(text).c_str(), WideFromCp932(title).c_str(),
                  MB_OK | MB_ICONEXCLAMATION);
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
    : m_profile(std::move(profile)),
      m_dataFolder(std::move(dataFolder)),
      m_appName(std::move(appName)),
      m_dialog(dialog),
      m_shutdownEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_probe(std::move(probe)),
      m_tcpProbe(std::move(tcpProbe)),
      m_resumeEvent(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CMonitorContext::~CMonitorContext() = default;

bool CMonitorContext::Start(HANDLE* duplicateForTest) {
    if (duplicateForTest) *duplicateForTest = nullptr;
    g_monitorRunning.store(1);
    auto* param = new std::shared_ptr<CMonitorContext>(shared_from_this());
    CHandle thread(reinterpret_cast<HANDLE>(
        ::_beginthreadex(nullptr, 0, MonitorThreadProc, param, 0, nullptr)));
    if (!thread) {
        delete param;
        return false;
    }
    if (duplicateForTest) {
        ::DuplicateHandle(::GetCurrentProcess(), thread.Get(), ::GetCurrentProcess(),
                          duplicateForTest, SYNCHRONIZE, FALSE, 0);
    }
    return true;
}

void CMonitorContext::Shutdown() {
    g_monitorRunning.store(0);
    if (m_shutdownEvent) ::SetEvent(m_shutdownEvent.Get());
    // From here on the dialog may go at any moment: there is no owner left for a message.
    m_dialog.store(nullptr);
    m_logSwitch.store(false);
    // Nothing the worker holds here waits for this thread, so the bound is the worst case.
    m_logGate.WaitForLineInProgress(kLogLineBound);
    CloseBoxes();
    try {
        if (UnattendedMode(*m_profile)) {
            // The next start knows the program was ended, not killed.
            CWatchState state = ReadState();
            state.endedByExit = true;
            WriteState(state);
        }
    } catch (...) {
        // A profile that cannot be read: the next start may tell of a gap, which is the safe side.
    }
}

void CMonitorContext::RunManualCheck() { ::RunManualCheck(*this); }

bool CMonitorContext::WaitInterval(uint64_t milliseconds) {
    if (!m_shutdownEvent) return false;
    do {
        const uint64_t step = std::min(milliseconds, kLongestSingleWait);
        const DWORD outcome =
            ::WaitForSingleObject(m_shutdownEvent.Get(), static_cast<DWORD>(step));
        if (outcome != WAIT_TIMEOUT) return false;  // shutdown, or a wait that cannot work
        milliseconds -= step;
    } while (milliseconds > 0);
    return true;
}

void CMonitorContext::Pause(unsigned milliseconds) {
    if (m_pause) {
        m_pause(milliseconds);
    } else if (m_shutdownEvent) {
        // Shutdown ends the pause too; the pass then stops before its next step.
        ::WaitForSingleObject(m_shutdownEvent.Get(), milliseconds);
    } else {
        ::Sleep(milliseconds);
    }
}

bool CMonitorContext::Stopping() const { return g_monitorRunning.load() == 0; }

CTargetList CMonitorContext::ReadTargetList() {
    TargetFileRead read = LoadTargetFile(TargetFilePath(m_dataFolder));
    return {ParseMonitorTargets(std::move(read.lines)), read.state == TargetFileState::Whole};
}

bool CMonitorContext::LogSwitch() { return m_logSwitch.load(); }

ProbeResult CMonitorContext::ProbeHttpServer(const MonitorTarget& target,
                                             std::optional<UtcSeconds>* leafExpiry) {
    return m_probe ? m_probe->Probe(target.probe, leafExpiry) : ProbeResult::kCouldNotProbe;
}

ProbeResult CMonitorContext::ProbeTcpServer(const MonitorTarget& target) {
    return m_tcpProbe ? m_tcpProbe->Probe(target.tcp) : ProbeResult::kCouldNotProbe;
}

void CMonitorContext::NotifyByMail(const std::string& address, const CFailureContext& context) {
    m_mailPath.Mail([&] { ::NotifyByMail(*m_profile, address, &context); });
}

void CMonitorContext::NotifyCertificateByMail(const std::string& text,
                                              const CFailureContext& context) {
    m_mailPath.Mail([&] { ::NotifyByMailAs(*m_profile, kCertificateBodyPrefix, text, &context); });
}

// What the daily check needs of the context, with the writable profile beside it.
class CMonitorContext::CAccountCheckHost : public IAccountCheckHost {
public:
    CAccountCheckHost(CMonitorContext& context, std::shared_ptr<IProfileStore> profile,
                      AccountCheckFunction check)
        : m_context(context), m_profile(std::move(profile)), m_check(std::move(check)) {}
    IProfileStore& Profile() override { return *m_profile; }
    CMailTime LocalTimeNow() override { return m_context.LocalTimeNow(); }
    CMailPathLock& MailPath() override { return m_context.m_mailPath; }
    CTrialSendResult CheckAccount(const CMailAccount& account) override {
        return m_check ? m_check(account) : CheckAccountLogin(account, WinsockMailSeams(m_profile));
    }
    void ShowMessage(const std::string& text) override { m_context.ShowMessage(text); }
    bool LogSwitch() override { return m_context.LogSwitch(); }
    void WriteResultLog(bool answered, const std::string& line) override {
        m_context.WriteResultLog(answered, line);
    }
    bool Stopping() const override { return m_context.Stopping(); }

private:
    CMonitorContext& m_context;
    const std::shared_ptr<IProfileStore> m_profile;
    const AccountCheckFunction m_check;
};

bool CMonitorContext::StartDailyAccountCheck(std::shared_ptr<IProfileStore> profile,
                                             unsigned stepMilliseconds,
                                             AccountCheckFunction checkForTest) {
    if (!profile || !m_shutdownEvent) return false;
    const std::shared_ptr<CMonitorContext> self = shared_from_this();
    try {
        std::thread([self, profile, stepMilliseconds, checkForTest]() noexcept {
            try {
                CAccountCheckHost host(*self, profile, checkForTest);
                do {
                    if (self->Stopping()) break;
                    RunDueAccountChecks(host);
                } while (::WaitForSingleObject(self->m_shutdownEvent.Get(), stepMilliseconds) ==
                         WAIT_TIMEOUT);
            } catch (...) {
                // Nothing may leave a thread's entry; the check just ends.
            }
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

CMailTime CMonitorContext::LocalTimeNow() { return LocalMailTimeNow(); }

void CMonitorContext::ShowMessage(const std::string& text) {
    if (Stopping()) return;
    const HWND owner = m_dialog.load();
    if (m_showMessage) {
        m_showMessage(owner, text);
    } else {
        ShowExclamation(owner, m_appName, text);
    }
}

std::string CMonitorContext::KestpingFolder() const {
    return m_kestpingFolder.empty() ? Cp932FromWide(ModuleFolder(nullptr)) : m_kestpingFolder;
}

PingRun CMonitorContext::RunPingProgram(KestpingMode mode, const MonitorTarget& target,
                                        bool logSwitch) {
    // Kestping may send a failure mail: while it runs it holds the mail path as our own mails
    // do, so that the daily account check keeps out of its way. The program's own folder as
    // the system gives it, not through code page 932, in which a folder name need not be
    // expressible.
    PingRun run = PingRun::kNotStarted;
    m_mailPath.Mail([&] {
        run = m_kestpingFolder.empty()
                  ? ::RunPingProgram(mode, target.address, logSwitch)
                  : RunPingProgramFrom(m_kestpingFolder, mode, target.address, logSwitch);
    });
    return run;
}

void CMonitorContext::WriteResultLog(bool answered, const std::string& line) {
    m_logGate.Pass([&] { ::WriteResultLog(m_dataFolder, answered ? 1 : 0, line); });
}

UtcSeconds CMonitorContext::Now() {
    if (m_clock) return m_clock();
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const uint64_t value = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<int64_t>((value - kFileTimeOf1970) / kFileTimePerSecond);
}

LocalTime CMonitorContext::LocalTimeAt(UtcSeconds moment) {
    const uint64_t value = static_cast<uint64_t>(moment) * kFileTimePerSecond + kFileTimeOf1970;
    FILETIME utc;
    utc.dwLowDateTime = static_cast<DWORD>(value);
    utc.dwHighDateTime = static_cast<DWORD>(value >> 32);
    SYSTEMTIME universal = {}, local = {};
    if (!::FileTimeToSystemTime(&utc, &universal) ||
        !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
        return UtcCalendarTime(moment);  // no time zone to be had: the date in UTC
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

std::string CMonitorContext::CertificateStatePath() const {
    return m_dataFolder + kCertificateStateFile;
}

bool CMonitorContext::ClaimCertificateWarning(const std::string& line, const std::string& today) {
    std::lock_guard<std::mutex> lock(m_warningsLock);
    if (!m_warningsRead) {
        m_warningsRead = true;
        const TargetFileRead read = LoadTargetFile(CertificateStatePath());
        // Anything but a whole file of the right form is no record to trust: start afresh.
        if (read.state != TargetFileState::Whole || !m_warnings.Load(read.lines))
            WriteTargetFile(CertificateStatePath(), {});
    }
    if (!m_warnings.Claim(line, today)) return false;
    // Should the write fail, the warning still comes, and this run remembers it.
    WriteTargetFile(CertificateStatePath(), m_warnings.Lines(today));
    return true;
}

void CMonitorContext::WriteCertificateLog(const std::string& text) {
    m_logGate.Pass([&] { ::WriteResultLog(m_dataFolder, LogMark::kCertificateExpiring, text); });
}

void CMonitorContext::TellUnexamined(Unexamined what) {
    // Once per run, whichever thread meets it first; the other goes on meanwhile.
    switch (what) {
    case Unexamined::kHttpTargets:
        if (!m_toldHttpUnexamined.exchange(true)) ShowMessage(kCannotProbeMessage);
        break;
    case Unexamined::kPingTargets:
        if (!m_toldPingUnexamined.exchange(true))
            ShowMessage(KestpingNotStartedMessage(KestpingFolder()));
        break;
    case Unexamined::kTcpTargets:
        if (!m_toldTcpUnexamined.exchange(true)) ShowMessage(kCannotConnectMessage);
        break;
    }
}

unsigned __stdcall MonitorThreadProc(void* param) {
    std::unique_ptr<std::shared_ptr<CMonitorContext>> handed(
        static_cast<std::shared_ptr<CMonitorContext>*>(param));
    try {
        const std::shared_ptr<CMonitorContext> context = std::move(*handed);
        handed.reset();
        return MonitorLoop(*context);
    } catch (...) {
        // Nothing may leave a thread's entry; the worker just ends.
        return 1;
    }
}

// ---- Watching while nobody is at the desk ----

namespace {

// How long the boxes get to close at exit.
constexpr DWORD kBoxCloseBound = 2000;
// The body line of the notice of a gap in watching.
constexpr char kGapBodyPrefix[] = "Tovrel Stop(";

int64_t SecondsNow() { return static_cast<int64_t>(_time64(nullptr)); }

// What the box's OK button sends: a box with only OK does not close on WM_CLOSE everywhere.
BOOL CALLBACK PostOkToWindow(HWND window, LPARAM) {
    ::PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

}  // namespace

void CMonitorContext::OnResume() {
    if (m_resumeEvent) ::SetEvent(m_resumeEvent.Get());
}

WaitEnd CMonitorContext::WaitIntervalOrResume(uint64_t milliseconds) {
    if (!m_shutdownEvent || !m_resumeEvent) return WaitEnd::kShutdown;
    const HANDLE events[] = {m_shutdownEvent.Get(), m_resumeEvent.Get()};
    for (;;) {
        const uint64_t step = std::min(milliseconds, kLongestSingleWait);
        const DWORD outcome = ::WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(step));
        if (outcome == WAIT_OBJECT_0 + 1)
            return Stopping() ? WaitEnd::kShutdown : WaitEnd::kResumed;
        if (outcome != WAIT_TIMEOUT) return WaitEnd::kShutdown;
        milliseconds -= step;
        if (milliseconds == 0) return WaitEnd::kRanOut;
    }
}

void CMonitorContext::ShowMessageWithoutWaiting(const std::string& key, const std::string& text) {
    if (Stopping()) return;
    auto box = std::make_shared<CBox>();
    box->key = key;
    box->text = text;
    {
        std::lock_guard<std::mutex> lock(m_boxMutex);
        // Boxes closed since are let go.
        m_boxes.erase(
            std::remove_if(m_boxes.begin(), m_boxes.end(),
                           [](const std::shared_ptr<CBox>& b) { return b->closed.load(); }),
            m_boxes.end());
        for (const std::shared_ptr<CBox>& open : m_boxes)
            if (open->key == key) return;  // one box per target at a time
        m_boxes.push_back(box);
    }
    auto* param = new std::pair<std::shared_ptr<CMonitorContext>, std::shared_ptr<CBox>>(
        shared_from_this(), box);
    unsigned threadId = 0;
    box->thread.Attach(
        reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, BoxThreadProc, param, 0, &threadId)));
    if (!box->thread) {
        delete param;
        box->closed.store(true);
        // No thread for it: shown here rather than not at all.
        ShowMessage(text);
        return;
    }
    box->threadId = threadId;
}

unsigned __stdcall CMonitorContext::BoxThreadProc(void* param) {
    std::unique_ptr<std::pair<std::shared_ptr<CMonitorContext>, std::shared_ptr<CBox>>> handed(
        static_cast<std::pair<std::shared_ptr<CMonitorContext>, std::shared_ptr<CBox>>*>(param));
    try {
        handed->first->ShowMessage(handed->second->text);
    } catch (...) {
        // Nothing may leave a thread's entry.
    }
    handed->second->closed.store(true);
    return 0;
}

size_t CMonitorContext::OpenBoxCount() {
    std::lock_guard<std::mutex> lock(m_boxMutex);
    return static_cast<size_t>(
        std::count_if(m_boxes.begin(), m_boxes.end(),
                      [](const std::shared_ptr<CBox>& b) { return !b->closed.load(); }));
}

void CMonitorContext::CloseBoxes() {
    std::vector<std::shared_ptr<CBox>> boxes;
    {
        std::lock_guard<std::mutex> lock(m_boxMutex);
        boxes = m_boxes;
    }
    const DWORD start = ::GetTickCount();
    // Every box is asked at once, and again until it is gone or the bound is over (a box may
    // still be on its way up).
    for (;;) {
        std::vector<HANDLE> open;
        for (const std::shared_ptr<CBox>& box : boxes) {
            if (!box->thread || ::WaitForSingleObject(box->thread.Get(), 0) != WAIT_TIMEOUT)
                continue;
            ::EnumThreadWindows(box->threadId, PostOkToWindow, 0);
            open.push_back(box->thread.Get());
        }
        if (open.empty() || ::GetTickCount() - start >= kBoxCloseBound) break;
        // A closing box enables its owner, the dialog of this thread, by a sent message: those
        // are let in meanwhile, nothing else.
        ::MsgWaitForMultipleObjects(static_cast<DWORD>(std::min<size_t>(open.size(), 63)),
                                    open.data(), FALSE, 50, QS_SENDMESSAGE);
        MSG sent;
        ::PeekMessageW(&sent, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    std::lock_guard<std::mutex> lock(m_boxMutex);
    m_boxes.erase(std::remove_if(m_boxes.begin(), m_boxes.end(),
                                 [](const std::shared_ptr<CBox>& b) { return b->closed.load(); }),
                  m_boxes.end());
}

LocalTime CMonitorContext::LocalNow() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

void CMonitorContext::WriteResultLogAt(LogMark mark, const std::string& line,
                                       const LocalTime& when) {
    m_logGate.Pass([&] { ::WriteResultLog(m_dataFolder, mark, line, when); });
}

void CMonitorContext::NotifyRecoveryByMail(const std::string& address,
                                           const CFailureContext& context) {
    m_mailPath.Mail([&] { ::NotifyByMailAs(*m_profile, kRecoveryBodyPrefix, address, &context); });
}

std::string CMonitorContext::StatePath() const { return m_dataFolder + kWatchStateFileName; }

CWatchState CMonitorContext::ReadState() {
    // A missing or untrusted file reads as a fresh state; the next write replaces it.
    return ReadWatchStateFile(StatePath()).value_or(CWatchState{});
}

void CMonitorContext::WriteState(const CWatchState& state) {
    WriteWatchStateFile(StatePath(), state);
}

std::set<std::string> CMonitorContext::LoadDownTargets() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return ReadState().down;
}

void CMonitorContext::StoreDownTargets(const std::set<std::string>& down) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    CWatchState state = ReadState();
    state.down = down;
    WriteState(state);
}

void CMonitorContext::PassCompleted(size_t downCount) {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        CWatchState state = ReadState();
        state.lastPassEnd = SecondsNow();
        // After Shutdown has marked the end as orderly, nothing may unmark it.
        if (!Stopping()) state.endedByExit = false;
        WriteState(state);
    }
    const HWND dialog = m_dialog.load();
    if (dialog) ::PostMessageW(dialog, WM_TARGETS_DOWN, static_cast<WPARAM>(downCount), 0);
    const std::optional<ProbeTarget> heartbeat = HeartbeatProbeTarget(
        m_profile->GetProfileString(ProfileKeys::kOptionsSection, ProfileKeys::kHeartbeatUrl, ""));
    // One GET within the probe's bounds; whatever comes of it is no alert.
    if (heartbeat && m_probe && !Stopping()) m_probe->Probe(*heartbeat);
}

uint64_t CMonitorContext::ReportGap(GapCause cause, uint64_t intervalMilliseconds) {
    std::optional<CMonitoringGap> gap;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        CWatchState state = ReadState();
        const int64_t now = SecondsNow();
        const bool endedByExit = state.endedByExit;
        if (cause == GapCause::kResume || !endedByExit)
            gap = FindMonitoringGap(state.lastPassEnd, now, intervalMilliseconds);
        const uint64_t remaining = RemainingWait(state.lastPassEnd, now, intervalMilliseconds);
        // From now on an end without the exit command is a gap at the next start.
        if (!Stopping()) state.endedByExit = false;
        // Told once: a second resume soon after finds the gap closed.
        if (gap) state.lastPassEnd = now;
        WriteState(state);
        if (!gap) return cause == GapCause::kStartUp ? intervalMilliseconds : remaining;
    }
    const std::string text = GapNoticeText(LocalTimeAt(gap->from), LocalTimeAt(gap->to));
    m_mailPath.Mail([&] { ::NotifyByMailAs(*m_profile, kGapBodyPrefix, text, nullptr); });
    try {
        m_logGate.Pass([&] { WriteResultLogText(m_dataFolder, text, LocalNow()); });
    } catch (...) {
        // The mail went out; a log that cannot be written does not hold the pass back.
    }
    return 0;
}
