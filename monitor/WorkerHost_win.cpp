#include "monitor/WorkerHost_win.h"

#include "monitor/AlertSettings.h"
#include "monitor/ParentList.h"
#include "monitor/PingProgram.h"
#include "monitor/TargetFile.h"
#include "notify/NoticeTexts.h"
#include "platform/Cp932Text_win.h"
#include "platform/LocalClock_win.h"
#include "platform/ModulePath_win.h"
#include "platform/Utf8Text_win.h"
#include "settings/ProfileKeys.h"
#include "mail/SendMail_win.h"

#include <algorithm>

std::atomic<int> g_monitorRunning{0};

namespace {

// WaitForSingleObject takes at most this much at once (INFINITE is one more).
constexpr uint64_t kLongestSingleWait = 0xFFFFFFFEu;
// 100-ns steps from 1601 to 1970, and per second.
constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;
constexpr uint64_t kFileTimePerSecond = 10000000ull;

uint64_t FileTimeOf(UtcSeconds moment) {
    return static_cast<uint64_t>(moment) * kFileTimePerSecond + kFileTimeOf1970;
}

UtcSeconds SystemClockNow() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const uint64_t value = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<UtcSeconds>((value - kFileTimeOf1970) / kFileTimePerSecond);
}

}  // namespace

std::optional<int> MaintenanceEndNow(const IProfileStore& profile) {
    const std::vector<CMaintenanceWindow> windows = ReadStoredMaintenance(profile).windows;
    if (windows.empty()) return std::nullopt;
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return MaintenanceEnd(
        windows, LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond});
}

CWorkerHost::CWorkerHost(std::shared_ptr<IProfileStore> profile, std::string dataFolder,
                         HWND dialog, std::shared_ptr<IHttpProbe> probe,
                         std::shared_ptr<ITcpProbe> tcpProbe, std::shared_ptr<CNotifier> notifier)
    : m_profile(std::move(profile)),
      m_dataFolder(std::move(dataFolder)),
      m_dialog(dialog),
      m_shutdownEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_resumeEvent(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_probe(std::move(probe)),
      m_tcpProbe(std::move(tcpProbe)),
      m_notifier(std::move(notifier)),
      m_clock(SystemClockNow),
      m_stateFile(m_dataFolder + kWatchStateFileName) {
    m_recorder = std::make_unique<CResultRecorder>(
        Utf8FromCp932(m_dataFolder + kHistoryFileName), SystemHistoryFiles(),
        [this](RecorderTrouble trouble, const std::string& detail) {
            TellRecordingTrouble(trouble, detail);
        },
        [this] { return Now(); });
    // As the profile says from the start: the status window may read before the first pass.
    try {
        KeepsResults();
    } catch (...) {
        // A profile that cannot be read: the defaults until the first pass reads it again.
    }
}

CWorkerHost::~CWorkerHost() { m_recorder->Stop(); }

void CWorkerHost::Wake() {
    if (m_shutdownEvent) ::SetEvent(m_shutdownEvent.Get());
    // From here on the dialog may go at any moment.
    m_dialog.store(nullptr);
    m_logSwitch.store(false);
}

void CWorkerHost::OnResume() {
    if (m_resumeEvent) ::SetEvent(m_resumeEvent.Get());
}

bool CWorkerHost::WaitOrShutdown(DWORD milliseconds) {
    return m_shutdownEvent &&
           ::WaitForSingleObject(m_shutdownEvent.Get(), milliseconds) == WAIT_TIMEOUT;
}

void CWorkerHost::MarkEndedByExit() {
    // At exit nobody is told any more: a failure here was told at the first write already.
    m_stateFile.Update([](CWatchState& state) { state.endedByExit = true; });
}

void CWorkerHost::RemoveLeftTemporaryFiles() {
    // Each kill in the middle of a write would leave one more for good.
    for (const std::string& path :
         {StatePath(), CertificateStatePath(), TargetFilePath(m_dataFolder)})
        ::RemoveLeftTemporaryFiles(path);
}

bool CWorkerHost::WaitInterval(uint64_t milliseconds) {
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

void CWorkerHost::Pause(unsigned milliseconds) {
    if (m_pause) {
        m_pause(milliseconds);
    } else if (m_shutdownEvent) {
        // Shutdown ends the pause too; the pass then stops before its next step.
        ::WaitForSingleObject(m_shutdownEvent.Get(), milliseconds);
    } else {
        ::Sleep(milliseconds);
    }
}

bool CWorkerHost::Stopping() const { return g_monitorRunning.load() == 0; }

CTargetList CWorkerHost::ReadTargetList() {
    TargetFileRead read = LoadTargetFile(TargetFilePath(m_dataFolder));
    const bool whole = read.state == TargetFileState::Whole;
    const bool unreadable = read.state == TargetFileState::Unreadable && read.lines.empty();
    return {ParseMonitorTargets(std::move(read.lines)), whole, unreadable};
}

ProbeResult CWorkerHost::ProbeHttpServer(const MonitorTarget& target,
                                         std::optional<UtcSeconds>* leafExpiry,
                                         FailureCause* cause) {
    if (m_probe) return m_probe->Probe(target.probe, leafExpiry, cause);
    if (cause) *cause = FailureCause::kHelperNotStarted;
    return ProbeResult::kCouldNotProbe;
}

ProbeResult CWorkerHost::ProbeTcpServer(const MonitorTarget& target, FailureCause* cause) {
    if (m_tcpProbe) return m_tcpProbe->Probe(target.tcp, cause);
    if (cause) *cause = FailureCause::kHelperNotStarted;
    return ProbeResult::kCouldNotProbe;
}

CMailTime CWorkerHost::LocalTimeNow() { return MailTimeAt(Now()); }

std::string CWorkerHost::KestpingFolder() const {
    return m_kestpingFolder.empty() ? Cp932FromWide(ModuleFolder(nullptr)) : m_kestpingFolder;
}

PingRun CWorkerHost::RunPingProgram(KestpingMode mode, const MonitorTarget& target,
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

// The one clock of the host: every moment it hands on or keeps is read here, as UtcSeconds;
// the local calendar forms (the log's LocalTime, the mail's CMailTime) are made from it only
// where a notice needs them, by the zone's rule for that moment.
UtcSeconds CWorkerHost::Now() { return m_clock(); }

LocalTime CWorkerHost::LocalTimeAt(UtcSeconds moment) {
    if (moment < 0) return UtcCalendarTime(moment);  // before 1970: no FILETIME of the zone's
    const CLocalClockReading local = LocalClockAt(FileTimeOf(moment));
    return {local.year, local.month, local.day, local.hour, local.minute, local.second};
}

CMailTime CWorkerHost::MailTimeAt(UtcSeconds moment) {
    return MailTimeOf(LocalClockAt(FileTimeOf(moment < 0 ? 0 : moment)));
}

std::string CWorkerHost::CertificateStatePath() const {
    return m_dataFolder + kCertificateStateFile;
}

bool CWorkerHost::ClaimCertificateWarning(const std::string& line, const std::string& today) {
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

WaitEnd CWorkerHost::WaitIntervalOrResume(uint64_t milliseconds) {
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

LocalTime CWorkerHost::LocalNow() { return LocalTimeAt(Now()); }

std::string CWorkerHost::StatePath() const { return m_stateFile.Path(); }

void CWorkerHost::TellStateNotKept() {
    CNotice notice;
    notice.kind = NoticeKind::kUnexamined;
    notice.what = Unexamined::kWatchState;
    notice.occasion = NoticeOccasion::kUnattendedPass;
    const UtcSeconds now = Now();
    notice.foundAt = MailTimeAt(now);
    notice.loggedAt = LocalTimeAt(now);
    notice.logSwitch = LogSwitch();
    try {
        m_notifier->Tell(notice);
    } catch (...) {
        // A log that cannot be written either: the watching goes on.
    }
}

std::set<std::string> CWorkerHost::LoadDownTargets() { return m_stateFile.Read().down; }

void CWorkerHost::StoreDownTargets(const std::set<std::string>& down) {
    if (!m_stateFile.Update([&](CWatchState& state) { state.down = down; })) TellStateNotKept();
}

CAlertState CWorkerHost::LoadAlertState() { return m_stateFile.Read().alerts; }

void CWorkerHost::StoreAlertState(const CAlertState& alerts) {
    if (!m_stateFile.Update([&](CWatchState& state) { state.alerts = alerts; })) TellStateNotKept();
}

std::map<std::string, std::string> CWorkerHost::ReadParents(
    const std::vector<std::string>& listedLines) {
    const TargetFileRead read = LoadTargetFile(ParentsFilePath(m_dataFolder));
    // What cannot be used is shown in the main window; the pass uses the rest.
    return ReadParentLines(read.lines, read.state, listedLines).parents;
}

void CWorkerHost::ResultsKept() {
    const HWND dialog = m_dialog.load();
    if (dialog) ::PostMessageW(dialog, WM_RESULTS_KEPT, 0, 0);
}

void CWorkerHost::PassCompleted(size_t downCount) {
    const bool kept = m_stateFile.Update([&](CWatchState& state) {
        state.lastPassEnd = Now();
        // After Shutdown has marked the end as orderly, nothing may unmark it.
        if (!Stopping()) state.endedByExit = false;
    });
    if (!kept) TellStateNotKept();
    const HWND dialog = m_dialog.load();
    if (dialog) ::PostMessageW(dialog, WM_TARGETS_DOWN, static_cast<WPARAM>(downCount), 0);
    const std::optional<ProbeTarget> heartbeat = HeartbeatProbeTarget(
        m_profile->GetProfileString(ProfileKeys::kOptionsSection, ProfileKeys::kHeartbeatUrl, ""));
    // One GET within the probe's bounds; whatever comes of it is no alert.
    if (heartbeat && m_probe && !Stopping()) m_probe->Probe(*heartbeat);
}

uint64_t CWorkerHost::ReportGap(GapCause cause, uint64_t intervalMilliseconds) {
    std::optional<CMonitoringGap> gap;
    uint64_t wait = 0;
    const bool kept = m_stateFile.Update([&](CWatchState& state) {
        const UtcSeconds now = Now();
        const bool endedByExit = state.endedByExit;
        if (cause == GapCause::kResume || !endedByExit)
            gap = FindMonitoringGap(state.lastPassEnd, now, intervalMilliseconds);
        const uint64_t remaining = RemainingWait(state.lastPassEnd, now, intervalMilliseconds);
        // From now on an end without the exit command is a gap at the next start.
        if (!Stopping()) state.endedByExit = false;
        // Told once: a second resume soon after finds the gap closed.
        if (gap) state.lastPassEnd = now;
        if (!gap) wait = cause == GapCause::kStartUp ? intervalMilliseconds : remaining;
    });
    if (!kept) TellStateNotKept();
    if (!gap) return wait;
    CNotice notice;
    notice.kind = NoticeKind::kWatchGap;
    notice.detail = GapNoticeText(LocalTimeAt(gap->from), LocalTimeAt(gap->to));
    const UtcSeconds now = Now();
    notice.foundAt = MailTimeAt(now);
    notice.loggedAt = LocalTimeAt(now);
    notice.logSwitch = LogSwitch();
    try {
        m_notifier->Tell(notice);
    } catch (...) {
        // The mail went out; a log that cannot be written does not hold the pass back.
    }
    return 0;
}

bool CWorkerHost::KeepsResults() {
    using namespace ProfileKeys;
    const int days = static_cast<int>(
        m_profile->GetProfileInt(kOptionsSection, kHistoryDays, kDefaultHistoryDays));
    m_recorder->Configure(
        days, Utf8FromCp932(m_profile->GetProfileString(kOptionsSection, kMetricsFile, "")));
    return m_recorder->KeepsResults();
}

void CWorkerHost::RecordResult(const MonitorTarget& target, const CTargetResult& result,
                               bool ofPass) {
    CPassResult kept;
    kept.result.at = result.at;
    kept.result.target = Utf8FromCp932(target.line);
    kept.result.kind = KindText(target.kind);
    kept.result.up = result.up;
    kept.result.ms = result.milliseconds;
    if (!result.up) kept.result.cause = Utf8FromCp932(CauseWords(result.cause));
    kept.address = Utf8FromCp932(target.address);
    if (target.kind != TargetKind::kPing) kept.port = Utf8FromCp932(target.portText);
    kept.certificateExpiry = result.certificateExpiry;
    m_recorder->Record(kept, ofPass);
}

void CWorkerHost::WriteResults() {
    m_recorder->Write();
    ResultsKept();
}

void CWorkerHost::PassEnded(double durationSeconds, bool whole) {
    m_recorder->PassEnded({Now(), durationSeconds}, whole);
}

void CWorkerHost::TellRecordingTrouble(RecorderTrouble trouble, const std::string& detail) {
    CNotice notice;
    notice.kind = NoticeKind::kUnexamined;
    notice.what = trouble == RecorderTrouble::kHistoryMovedAside   ? Unexamined::kHistoryMovedAside
                  : trouble == RecorderTrouble::kHistoryNotWritten ? Unexamined::kHistoryNotWritten
                                                                   : Unexamined::kMetricsFile;
    notice.detail = Cp932FromUtf8(detail);
    notice.occasion = NoticeOccasion::kUnattendedPass;
    notice.foundAt = LocalTimeNow();
    notice.loggedAt = LocalNow();
    notice.logSwitch = LogSwitch();
    try {
        m_notifier->Tell(notice);
    } catch (...) {
        // A log that cannot be written either: the watching goes on.
    }
}
