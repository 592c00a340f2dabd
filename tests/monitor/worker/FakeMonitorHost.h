#pragma once
// A host that records every outside call of the worker or the manual check, in order, and
// answers from tables: no window, no network, no waiting. What the worker tells goes through
// the real notifier to recording channels in the places of mail, box, log and tray, which
// write into the same trace.
#include "monitor/CertificateWarning.h"
#include "monitor/MonitorWorker.h"
#include "monitor/ParentList.h"
#include "notify/Notifier.h"
#include "notify/ResultLog.h"
#include "settings/MemoryProfileStore.h"
#include "tests/support/RecordingChannel.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class CFakeMonitorHost : public IMonitorHost {
public:
    CMemoryProfileStore profile;
    // The lines of the list file; the host parses them as the program's does.
    std::vector<std::string> list;
    bool listWhole = true;    // false: the list as read from a file not read whole
    bool unreadable = false;  // the file is there, and nothing of it could be read
    int logSwitch = 0;
    // Per address the answers of the attempts in order (1 answered, 0 not); past the end, or
    // for an unknown address, the server does not answer.
    std::map<std::string, std::vector<int>> answers;
    // Addresses that the probe cannot ask at all, and what starting Kestping gives.
    std::set<std::string> cannotProbe;
    PingRun pingRun = PingRun::kAnswered;
    // How many interval waits run out; the one after them reports shutdown.
    int waitsThatRunOut = 1;
    bool stopping = false;
    // Called after each recorded event, with the event; may change the host's state.
    std::function<void(const std::string&)> afterEvent;
    // Why an address does not answer (missing: it timed out).
    std::map<std::string, FailureCause> causes;
    // An address whose probe throws, and whether writing a log line throws.
    std::string probeThrowsFor;
    bool logThrows = false;
    // Whether the profile cannot be read at all.
    bool profileThrows = false;
    // Per address the end of the certificate that an answered HTTPS attempt saw; the clock;
    // the local time zone's distance from UTC (Japan's).
    std::map<std::string, UtcSeconds> certificateEnds;
    UtcSeconds now = UtcSecondsOf(LocalTime{2024, 1, 5, 0, 3, 7});
    int64_t localOffsetSeconds = 9 * 3600;
    // The once-a-day record, as a restart finds it: target line and day.
    std::set<std::pair<std::string, std::string>> warned;

    // Watching while nobody is at the desk: the waits' ends in turn (past them, shutdown), the
    // gap's answers in turn (past them, the interval), the kept down set, the clock.
    std::vector<WaitEnd> waitEnds;
    std::vector<uint64_t> gapWaits;
    std::set<std::string> downKept;
    LocalTime localNow{2024, 1, 5, 9, 3, 7};

    std::vector<std::string> trace;
    // The alert rules: Parents.txt's lines, and what the state file keeps of them.
    std::vector<std::string> parentLines;
    CAlertState alertsKept;

    // The kept results: when `keepsResults`, every recording, write and pass end goes into
    // the trace too ("record <line> up|down <ms>|- pass|check", "write results", "pass ended").
    bool keepsResults = false;
    std::vector<CTargetResult> recorded;

    // The channels, in the program's order, each recording into the trace.
    std::shared_ptr<CRecordingChannel> mail = Channel(kMailChannel);
    std::shared_ptr<CRecordingChannel> box = Channel(kBoxChannel);
    std::shared_ptr<CRecordingChannel> log = Channel(kLogChannel);
    std::shared_ptr<CRecordingChannel> tray = Channel(kTrayChannel);

    CFakeMonitorHost() {
        m_notifier.Add(kMailChannel, mail);
        m_notifier.Add(kBoxChannel, box);
        m_notifier.Add(kLogChannel, logThrowing);
        m_notifier.Add(kTrayChannel, tray);
    }
    // A channel beyond the program's four (a chat): Kestping then only pings.
    std::shared_ptr<CRecordingChannel> AddOtherChannel() {
        auto other = Channel(kOtherChannel);
        m_notifier.Add(kOtherChannel, other);
        return other;
    }

    // What each failure and certificate mail told besides the address, in order.
    std::vector<CFailureContext> MailContexts() { return Contexts(false); }
    // The same for the back-up notices.
    std::vector<CFailureContext> RecoveryContexts() { return Contexts(true); }

    const IProfileStore& Profile() const override {
        if (profileThrows) throw std::runtime_error("profile unreadable");
        return profile;
    }
    bool WaitInterval(uint64_t milliseconds) override {
        Record("wait " + std::to_string(milliseconds));
        if (waitsThatRunOut <= 0) return false;
        --waitsThatRunOut;
        return true;
    }
    void Pause(unsigned milliseconds) override { Record("pause " + std::to_string(milliseconds)); }
    bool Stopping() const override { return stopping; }
    CTargetList ReadTargetList() override {
        Record("list");
        return {ParseMonitorTargets(list), listWhole, unreadable};
    }
    bool LogSwitch() override {
        Record("switch");
        return logSwitch == 1;
    }
    ProbeResult ProbeHttpServer(const MonitorTarget& target, std::optional<UtcSeconds>* leafExpiry,
                                FailureCause* cause) override {
        EXPECT_NE(target.kind, TargetKind::kTcp) << "a TCP target probed by HTTP";
        const ProbeResult result = Answer(target, cause);
        const auto end = certificateEnds.find(target.address);
        if (leafExpiry && result == ProbeResult::kAnswered && end != certificateEnds.end())
            *leafExpiry = end->second;
        return result;
    }
    ProbeResult ProbeTcpServer(const MonitorTarget& target, FailureCause* cause) override {
        EXPECT_EQ(target.kind, TargetKind::kTcp) << "only TCP targets connect";
        return Answer(target, cause);
    }
    // A clock that shows how far the trace has come: 2024/01/05 09:00:00 plus a second for
    // every event recorded, so a mail's time tells after which event it was read.
    CMailTime LocalTimeNow() override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        CMailTime time;
        time.year = 2024;
        time.month = 1;
        time.day = 5;
        time.hour = 9;
        time.minute = static_cast<int>(trace.size() / 60);
        time.second = static_cast<int>(trace.size() % 60);
        return time;
    }
    PingRun RunPingProgram(KestpingMode mode, const MonitorTarget& target,
                           bool logSwitchOn) override {
        const char* modeText = mode == KestpingMode::kPeriodic     ? "0"
                               : mode == KestpingMode::kManual     ? "1"
                               : mode == KestpingMode::kUnattended ? "2"
                                                                   : "3";
        Record(std::string("ping ") + modeText + " " + KindText(target.kind) + " " +
               target.address + " " + (logSwitchOn ? "1" : "0"));
        return pingRun;
    }
    std::string KestpingFolder() const override { return "C:\\Tovrel"; }
    CNotifier& Notifier() override { return m_notifier; }
    UtcSeconds Now() override { return now; }
    LocalTime LocalTimeAt(UtcSeconds moment) override {
        return UtcCalendarTime(moment + localOffsetSeconds);
    }
    bool ClaimCertificateWarning(const std::string& line, const std::string& today) override {
        const bool first = warned.insert({line, today}).second;
        Record("claim " + today + " " + line + (first ? "" : " (warned)"));
        return first;
    }
    WaitEnd WaitIntervalOrResume(uint64_t milliseconds) override {
        Record("wait " + std::to_string(milliseconds));
        if (waitEnds.empty()) return WaitEnd::kShutdown;
        const WaitEnd end = waitEnds.front();
        waitEnds.erase(waitEnds.begin());
        return end;
    }
    LocalTime LocalNow() override { return localNow; }
    std::set<std::string> LoadDownTargets() override {
        Record("load down");
        return downKept;
    }
    void StoreDownTargets(const std::set<std::string>& down) override {
        Record("store down " + std::to_string(down.size()));
        downKept = down;
    }
    void PassCompleted(size_t downCount) override {
        Record("pass completed " + std::to_string(downCount));
    }
    uint64_t ReportGap(GapCause cause, uint64_t intervalMilliseconds) override {
        Record(std::string("gap ") + (cause == GapCause::kStartUp ? "start-up" : "resume"));
        if (gapWaits.empty()) return intervalMilliseconds;
        const uint64_t wait = gapWaits.front();
        gapWaits.erase(gapWaits.begin());
        return wait;
    }

    std::map<std::string, std::string> ReadParents(
        const std::vector<std::string>& listedLines) override {
        return ReadParentLines(parentLines, TargetFileState::Whole, listedLines).parents;
    }
    CAlertState LoadAlertState() override {
        Record("load alerts");
        return alertsKept;
    }
    void StoreAlertState(const CAlertState& alerts) override {
        Record("store alerts " + std::to_string(alerts.size()));
        alertsKept = alerts;
    }
    bool KeepsResults() override { return keepsResults; }
    void RecordResult(const MonitorTarget& target, const CTargetResult& result,
                      bool ofPass) override {
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            recorded.push_back(result);
        }
        if (keepsResults)
            Record("record " + target.line + (result.up ? " up " : " down ") +
                   (result.milliseconds ? std::to_string(*result.milliseconds) : "-") +
                   (ofPass ? " pass" : " check"));
    }
    void WriteResults() override {
        if (keepsResults) Record("write results");
    }
    void PassEnded(double, bool whole) override {
        if (keepsResults) Record(whole ? "pass ended" : "pass ended early");
    }

    // Only the events that begin with one of the prefixes, in order.
    std::vector<std::string> Events(std::initializer_list<const char*> prefixes) const {
        std::vector<std::string> picked;
        for (const std::string& event : trace)
            for (const char* prefix : prefixes)
                if (event.rfind(prefix, 0) == 0) {
                    picked.push_back(event);
                    break;
                }
        return picked;
    }

private:
    std::shared_ptr<CRecordingChannel> Channel(ChannelRole role) {
        return std::make_shared<CRecordingChannel>(
            role, [this](const std::string& event) { Record(event); });
    }
    // The log as the program's is: a line that cannot be written throws.
    class CThrowingLog final : public INoticeChannel {
    public:
        CThrowingLog(CFakeMonitorHost& host) : m_host(host) {}
        void Tell(const CNotice& notice, std::vector<CDeliveryFailure>& failures) override {
            if (m_host.logThrows && !NoticeLogLines(notice).empty())
                throw std::runtime_error("log file held by another program");
            m_host.log->Tell(notice, failures);
        }

    private:
        CFakeMonitorHost& m_host;
    };
    std::shared_ptr<CThrowingLog> logThrowing = std::make_shared<CThrowingLog>(*this);
    std::vector<CFailureContext> Contexts(bool backUp) {
        std::vector<CFailureContext> contexts;
        for (const CNotice& notice : mail->Notices()) {
            const bool isBackUp = notice.kind == NoticeKind::kBackUp;
            if (isBackUp == backUp && notice.kind != NoticeKind::kWatchGap)
                contexts.push_back({notice.line, notice.foundAt});
        }
        return contexts;
    }
    CNotifier m_notifier{[this] { return stopping; }};

    // The next answer for the target's address; every attempt is recorded.
    ProbeResult Answer(const MonitorTarget& target, FailureCause* cause) {
        const std::string& address = target.address;
        Record(std::string("probe ") + KindText(target.kind) + " " + target.portText + " " +
               address);
        if (address == probeThrowsFor) throw std::runtime_error("no HTTP session");
        if (cannotProbe.count(address)) return ProbeResult::kCouldNotProbe;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        std::vector<int>& queue = answers[address];
        if (cause) *cause = causes.count(address) ? causes[address] : FailureCause::kTimedOut;
        if (queue.empty()) return ProbeResult::kNotAnswered;
        const int answer = queue.front();
        queue.erase(queue.begin());
        return answer == 1 ? ProbeResult::kAnswered : ProbeResult::kNotAnswered;
    }
    // The unattended pass calls from several threads at once.
    std::recursive_mutex m_mutex;

    void Record(const std::string& event) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        trace.push_back(event);
        // A loop that does not end when told to: fail, and end it, rather than hang.
        if (trace.size() > 10000) {
            ADD_FAILURE() << "runaway worker, last event: " << event;
            stopping = true;
            waitsThatRunOut = 0;
            afterEvent = nullptr;
            throw std::runtime_error("runaway");
        }
        if (afterEvent) afterEvent(event);
    }
};
