#pragma once
// The one channel the tests tell through: it keeps every notice it hears and records each as
// one line of a trace, in the words of the channel it stands in for, so that a test reads the
// order of mails, boxes and log lines as the program would produce them:
//   mail:  "mail <address>", "cert mail <address date>", "back-up mail <address>", "gap mail <text>"
//   box:   "message <text>" (a box that waits), "box [<key>] <text>" (one that does not),
//          "unexamined http|ping|tcp"
//   log:   "log <the line as the day's log holds it>", a line without its own date dated
//          2024/01/05 09:03:07
//   tray:  "balloon <title>: <text>"
//   other: "notice <kind number> <line>"
//   status window: "status window down <line>", "status window <line>" (any other notice)
#include "notify/Notice.h"
#include "notify/NoticeTexts.h"
#include "notify/ResultLog.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CRecordingChannel final : public INoticeChannel {
public:
    // `record` (may be empty) hears each trace line as it comes.
    explicit CRecordingChannel(ChannelRole role,
                               std::function<void(const std::string&)> record = nullptr)
        : m_role(role), m_record(std::move(record)) {}
    // The same with the trace in a test's own words: `describe` gives a notice's lines.
    using DescribeFunction = std::function<std::vector<std::string>(const CNotice&)>;
    CRecordingChannel(ChannelRole role, std::function<void(const std::string&)> record,
                      DescribeFunction describe)
        : m_role(role), m_record(std::move(record)), m_describe(std::move(describe)) {}

    // What each notice is answered with: failures to deliver it (an account, a channel).
    std::vector<CDeliveryFailure> failWith;

    void Tell(const CNotice& notice, std::vector<CDeliveryFailure>& failures) override {
        std::vector<std::string> lines = m_describe ? m_describe(notice) : Describe(notice);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_notices.push_back(notice);
            m_trace.insert(m_trace.end(), lines.begin(), lines.end());
        }
        if (m_record)
            for (const std::string& line : lines) m_record(line);
        failures.insert(failures.end(), failWith.begin(), failWith.end());
    }

    std::vector<CNotice> Notices() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_notices;
    }
    std::vector<std::string> Trace() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_trace;
    }

private:
    std::vector<std::string> Describe(const CNotice& notice) const {
        switch (m_role) {
        case kMailChannel: {
            CNoticeMail mail;
            if (!NoticeMail(notice, mail)) return {};
            switch (notice.kind) {
            case NoticeKind::kDown:
                return {"mail " + notice.address};
            case NoticeKind::kCertificateEnding:
                return {"cert mail " + mail.text};
            case NoticeKind::kBackUp:
                return {"back-up mail " + notice.address};
            default:
                return {"gap mail " + mail.text};
            }
        }
        case kBoxChannel: {
            if (notice.kind == NoticeKind::kUnexamined) {
                static const char* const kWhat[] = {"http", "ping", "tcp", "list", "state"};
                return {std::string("unexamined ") + kWhat[static_cast<int>(notice.what)]};
            }
            const std::string text = NoticeBoxText(notice);
            if (text.empty()) return {};
            if (notice.occasion == NoticeOccasion::kUnattendedPass)
                return {"box [" + NoticeBoxKey(notice) + "] " + text};
            return {"message " + text};
        }
        case kLogChannel: {
            std::vector<std::string> lines;
            const LocalTime when =
                notice.loggedAt ? *notice.loggedAt : LocalTime{2024, 1, 5, 9, 3, 7};
            for (const CNoticeLogLine& line : NoticeLogLines(notice)) {
                if (line.free) {
                    char stamp[64];
                    std::snprintf(stamp, sizeof stamp, "%d年%d月%d日 %d:%d:%d ", when.year,
                                  when.month, when.day, when.hour, when.minute, when.second);
                    lines.push_back("log " + std::string(stamp) + line.text);
                } else {
                    lines.push_back("log " + FormatResultLogLine(line.mark, line.text, when));
                }
            }
            return lines;
        }
        case kTrayChannel: {
            std::string title, text;
            // As the real tray: the words of the readable notice where no balloon of its own.
            if (!ReadableBalloon(notice, title, text)) return {};
            return {"balloon " + title + ": " + text};
        }
        case kOtherChannel:
            return {"notice " + std::to_string(static_cast<int>(notice.kind)) + " " + notice.line};
        case kStatusWindowChannel:
            return {std::string(notice.kind == NoticeKind::kDown ? "status window down "
                                                                 : "status window ") +
                    notice.line};
        }
        return {};
    }

    const ChannelRole m_role;
    const std::function<void(const std::string&)> m_record;
    const DescribeFunction m_describe;
    std::mutex m_lock;
    std::vector<CNotice> m_notices;
    std::vector<std::string> m_trace;
};
