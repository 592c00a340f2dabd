// The daily account check against a recording host: once per account per day (the day kept
// in the profile), only enabled accounts and only with the switch on, the failures in one box
// and the log, and never while a failure mail holds the mail path.
#include "monitor/DailyAccountCheck.h"
#include "notify/NoticeTexts.h"
#include "settings/MemoryProfileStore.h"
#include "tests/support/RecordingChannel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;

namespace {

// Logins are decided by the server name alone: "bad.test" is refused and each other name is
// accepted. Tests change the public members between runs, and the two channels turn notices into
// plain strings that can be compared.
class CRecordingCheckHost : public IAccountCheckHost {
public:
    // The failures as the box shows them and as the log holds them ("[失敗]" and the line).
    CRecordingCheckHost() {
        // Both channel callbacks capture this, so a host has to stay where it was constructed; a
        // copy's channels would still write into the first host's lists.
        m_notifier.Add(kLogChannel,
                       std::make_shared<CRecordingChannel>(
                           kLogChannel, nullptr, [this](const CNotice& notice) {
                               // One entry per log line of the notice. The callback does not look
                               // at logSwitch itself, so an empty log means that the notice gave
                               // no lines.
                               for (const CNoticeLogLine& line : NoticeLogLines(notice))
                                   log.push_back("[失敗]" + line.text);
                               return std::vector<std::string>{};
                           }));
        m_notifier.Add(kBoxChannel, std::make_shared<CRecordingChannel>(
                                        kBoxChannel, nullptr, [this](const CNotice& notice) {
                                            boxes.push_back(NoticeBoxText(notice));
                                            return std::vector<std::string>{};
                                        }));
    }
    IProfileStore& Profile() override { return *profile; }
    CMailTime LocalTimeNow() override { return now; }
    CMailPathLock& MailPath() override { return mailPath; }
    CTrialSendResult CheckAccount(const CMailAccount& account) override {
        // Noted before the outcome is decided, so refused accounts are in the list too, in the
        // order they were tried.
        checked.push_back(account.server);
        CTrialSendResult result;
        result.authMethod = account.authMethod;
        result.outcome =
            account.server == "bad.test" ? SmtpOutcome::Refused : SmtpOutcome::Accepted;
        // Set for accepted accounts as well, so a box that names only the refused account shows
        // that the outcome counts, not the presence of a reply.
        result.lastReply = "535 5.7.8 no";
        // Runs while the check is still in progress, which lets a test act in the middle of it.
        if (duringCheck) duringCheck();
        return result;
    }
    CNotifier& Notifier() override { return m_notifier; }
    bool LogSwitch() override { return logSwitch; }
    bool Stopping() const override { return stopping; }

    // The index counts from 0 and the profile keys from 1: Enable(2, ...) writes MailCheck3 and
    // StmpMail3.
    void Enable(int index, const std::string& server) {
        profile->WriteProfileInt("Info", ("MailCheck" + std::to_string(index + 1)).c_str(), 1);
        profile->WriteProfileString("Info", ("StmpMail" + std::to_string(index + 1)).c_str(),
                                    server);
    }
    void Day(int year, int month, int day, int hour = 9) {
        // Starts from a fresh value so that no field of an earlier moment stays behind.
        now = CMailTime();
        now.year = year;
        now.month = month;
        now.day = day;
        now.hour = hour;
    }

    // Shared: a restarted program finds the same profile.
    std::shared_ptr<CMemoryProfileStore> profile = std::make_shared<CMemoryProfileStore>();
    CMailTime now;
    CMailPathLock mailPath;
    bool logSwitch = false;
    bool stopping = false;
    std::function<void()> duringCheck;
    std::vector<std::string> checked;
    std::vector<std::string> boxes;
    std::vector<std::string> log;

private:
    // Declared last and so destroyed first, before the lists its channel callbacks write into.
    CNotifier m_notifier;
};

class DailyAccountCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the switch and the date are set here; no account is enabled until a test does it.
        host.profile->WriteProfileInt("Info", "DailyAccountCheck", 1);
        host.Day(2026, 12, 24);
    }
    CRecordingCheckHost host;
};

TEST_F(DailyAccountCheck, ChecksEachEnabledAccountOncePerDayAcrossRestarts) {
    host.Enable(0, "one.test");
    host.Enable(2, "three.test");
    host.profile->WriteProfileString("Info", "StmpMail2", "two.test");  // not enabled
    // The result counts the accounts checked. Account 2 has a server but no MailCheck2, so
    // accounts 1 and 3 make two.
    EXPECT_EQ(RunDueAccountChecks(host), 2);
    EXPECT_THAT(host.checked, ElementsAre("one.test", "three.test"));
    // The day is kept per account as one number: 2026 * 10000 + 12 * 100 + 24 = 20261224.
    EXPECT_EQ(host.profile->GetProfileInt("Info", "AccountCheckDay1", 0), 20261224u);
    EXPECT_EQ(host.profile->GetProfileInt("Info", "AccountCheckDay3", 0), 20261224u);

    // Later the same day, and in a new run on the same profile: nothing.
    host.Day(2026, 12, 24, 23);
    EXPECT_EQ(RunDueAccountChecks(host), 0);
    // This host has its own lists and lock and shares only the profile, so the 0 below must come
    // from the days stored there.
    CRecordingCheckHost restarted;
    restarted.profile = host.profile;
    restarted.now = host.now;
    EXPECT_EQ(RunDueAccountChecks(restarted), 0);

    // The next day (a new month and year too) each again, once.
    host.Day(2027, 1, 1);
    EXPECT_EQ(RunDueAccountChecks(host), 2);
    EXPECT_EQ(RunDueAccountChecks(host), 0);
    // Two accounts on each of two days; the repeated runs added nothing.
    EXPECT_EQ(host.checked.size(), 4u);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(DailyAccountCheck, SwitchedOffOrNeverSetChecksNothing) {
    host.Enable(0, "one.test");
    // The 2 shows that a value other than 0 is not enough to switch the check on.
    for (uint32_t value : {0u, 2u}) {
        host.profile->WriteProfileInt("Info", "DailyAccountCheck", value);
        EXPECT_EQ(RunDueAccountChecks(host), 0);
    }
    CRecordingCheckHost fresh;  // no value at all: the default is off
    fresh.Enable(0, "one.test");
    EXPECT_EQ(RunDueAccountChecks(fresh), 0);
    EXPECT_TRUE(host.checked.empty());
    EXPECT_TRUE(fresh.checked.empty());
}

TEST_F(DailyAccountCheck, AFailedAccountIsShownInABoxAndWrittenToTheLogWhenLoggingIsOn) {
    host.Enable(0, "bad.test");
    host.Enable(1, "good.test");
    for (bool logging : {false, true}) {
        SCOPED_TRACE(logging);
        host.boxes.clear();
        host.log.clear();
        host.logSwitch = logging;
        // Each round needs its own day: on the same date the second would find the accounts
        // already done and check none.
        host.Day(2026, 12, logging ? 25 : 24);
        // A refused login still counts as a check, so the result is 2 in both rounds.
        EXPECT_EQ(RunDueAccountChecks(host), 2);
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0],
                  "毎日のアカウント確認で、ログインできないメールアカウントがありました。"
                  "障害のメールが届かないおそれがあります。\n"
                  "アカウント1：サーバーが受け付けませんでした。（535 5.7.8 no）");
        if (logging) {
            EXPECT_THAT(host.log, ElementsAre("[失敗]メールアカウントの確認　|　アカウント1："
                                              "サーバーが受け付けませんでした。（535 5.7.8 no）"));
        } else {
            EXPECT_TRUE(host.log.empty());
        }
    }
}

TEST_F(DailyAccountCheck, NeverRunsWhileAFailureMailHoldsThePath) {
    host.Enable(0, "one.test");
    std::atomic<bool> mailing{false};
    std::atomic<bool> release{false};
    std::thread mail([&] {
        // The mail thread stays inside Mail until release is set, and mailing tells the test that
        // it has got there.
        host.mailPath.Mail([&] {
            mailing = true;
            while (!release) std::this_thread::yield();
        });
    });
    while (!mailing) std::this_thread::yield();
    // The run gives up at once instead of waiting: release is set only further down, so a run that
    // waited for the path would hang here.
    EXPECT_EQ(RunDueAccountChecks(host), 0);
    EXPECT_TRUE(host.checked.empty());
    // The day stays unwritten, so the account is still due and the run after the mail checks it.
    EXPECT_EQ(host.profile->GetProfileInt("Info", "AccountCheckDay1", 0), 0u) << "not done";
    release = true;
    mail.join();
    EXPECT_EQ(RunDueAccountChecks(host), 1);

    // And a mail that comes during a check waits until it has ended.
    host.Day(2026, 12, 25);
    std::atomic<bool> mailed{false};
    std::thread late;
    // The hook runs once per checked account. With a single account enabled, late is assigned
    // once; assigning to a thread that is still joinable would end the program.
    host.duringCheck = [&] {
        // The mail needs a thread of its own, since it waits for the check that this hook is part
        // of.
        late = std::thread([&] { host.mailPath.Mail([&] { mailed = true; }); });
        // Gives the mail time to reach the path. On a slow machine it may come later, and the
        // expectation still holds.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(mailed.load());
    };
    EXPECT_EQ(RunDueAccountChecks(host), 1);
    // Joined only after the run has returned; a join inside the hook would wait for a mail that
    // itself waits for the check.
    late.join();
    EXPECT_TRUE(mailed.load());
}

}  // namespace
