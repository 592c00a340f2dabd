#include "monitor/MonitorContext_win.h"

#include "platform/Cp932Text_win.h"
#include "platform/ModulePath_win.h"
#include "mail/SendMail_win.h"
#include "mail/TrialSend.h"
#include "monitor/ManualCheck.h"
#include "monitor/PingProgram.h"
#include "monitor/ResultLog.h"
#include "monitor/TargetFile.h"

#include <process.h>

#include <algorithm>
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
      m_tcpProbe(std::move(tcpProbe)) {}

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

std::vector<MonitorTarget> CMonitorContext::ReadTargetList() {
    return ParseMonitorTargets(::ReadTargetFile(TargetFilePath(m_dataFolder)));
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
    // The program's own folder as the system gives it, not through code page 932, in which a
    // folder name need not be expressible.
    if (m_kestpingFolder.empty()) return ::RunPingProgram(mode, target.address, logSwitch);
    return RunPingProgramFrom(m_kestpingFolder, mode, target.address, logSwitch);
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
