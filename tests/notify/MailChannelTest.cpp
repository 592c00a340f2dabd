// The mail channel: what a notice sends, under the mail path's lock, and each account that
// could not deliver it said in words.
#include "notify/MailChannel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MailChannel, SendsTheNoticesMailAndSaysWhichAccountsCouldNotDeliverIt) {
    std::vector<std::string> sent;
    CMailChannel channel(
        [&](const CNoticeMail& mail, const CFailureContext* context) {
            sent.push_back(
                mail.bodyPrefix + mail.text + ")" +
                (context ? " / " + context->targetLine + " / " + FailureTimeText(context->failedAt)
                         : std::string()));
            return std::vector<CAccountDelivery>{
                {0, true, SmtpOutcome::Accepted, ""},
                {1, false, SmtpOutcome::Refused, "535 5.7.8 Username and Password not accepted"},
                {2, false, SmtpOutcome::SignInNeeded, ""}};
        },
        nullptr);
    CNotice down;
    down.kind = NoticeKind::kDown;
    down.line = "HTTP　|　80ポート　|　web01";
    down.address = "web01";
    down.foundAt.year = 2024;
    down.foundAt.month = 1;
    down.foundAt.day = 5;
    down.foundAt.hour = 9;
    std::vector<CDeliveryFailure> failures;
    channel.Tell(down, failures);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "Server Stop(web01) / HTTP　|　80ポート　|　web01 / 2024/01/05 09:00:00");
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].who, "アカウント2");
    EXPECT_EQ(failures[0].cause,
              "ログインが拒否されました（535 5.7.8 Username and Password not accepted）");
    EXPECT_EQ(failures[1].who, "アカウント3");
    EXPECT_EQ(failures[1].cause,
              "サインインを更新できませんでした。もう一度サインインしてください");

    // What the mail does not tell goes nowhere.
    CNotice answered = down;
    answered.kind = NoticeKind::kAnswered;
    failures.clear();
    channel.Tell(answered, failures);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(failures.empty());
}

// An account whose sender could not go out (refused before connecting) did not deliver
// either: its failure is raised with its own words, and the accounts that delivered raise none.
TEST(MailChannel, ASenderRefusedBeforeConnectingIsADeliveryFailureInItsOwnWords) {
    CMailChannel channel(
        [](const CNoticeMail&, const CFailureContext*) {
            return std::vector<CAccountDelivery>{{0, false, SmtpOutcome::BadSender, ""},
                                                 {1, true, SmtpOutcome::Accepted, ""}};
        },
        nullptr);
    CNotice down;
    down.kind = NoticeKind::kDown;
    down.line = "PING　|　web01";
    down.address = "web01";
    std::vector<CDeliveryFailure> failures;
    channel.Tell(down, failures);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].who, "アカウント1");
    EXPECT_EQ(failures[0].cause, "送信元アドレスに使えない文字があるため送りませんでした");
}

// The daily account check must not log in while a notice is being mailed.
TEST(MailChannel, HoldsTheMailPathWhileItSends) {
    CMailPathLock lock;
    bool checkRan = true;
    CMailChannel channel(
        [&](const CNoticeMail&, const CFailureContext*) {
            checkRan = lock.TryCheck([] {});
            return std::vector<CAccountDelivery>{};
        },
        &lock);
    CNotice gap;
    gap.kind = NoticeKind::kWatchGap;
    gap.detail = "止まっていました。";
    std::vector<CDeliveryFailure> failures;
    channel.Tell(gap, failures);
    EXPECT_FALSE(checkRan);
    EXPECT_TRUE(lock.TryCheck([] {}));
}

// With the option "ReadableMail" the channel hands on the readable form, asked afresh at each
// notice; off, the mail is as it always was, with no readable form.
TEST(MailChannel, TheReadableFormGoesWithTheOptionOnAndOnlyThen) {
    std::vector<CNoticeMail> sent;
    bool readable = false;
    CMailChannel channel(
        [&](const CNoticeMail& mail, const CFailureContext*) {
            sent.push_back(mail);
            return std::vector<CAccountDelivery>{};
        },
        nullptr, [&] { return readable; });
    CNotice down;
    down.kind = NoticeKind::kDown;
    down.line = "HTTP　|　80ポート　|　web01";
    down.kindText = "HTTP";
    down.portText = "80";
    down.address = "web01";
    down.cause = FailureCause::kRefused;
    down.foundAt = {2027, 1, 3, 9, 0, 0, 540};
    std::vector<CDeliveryFailure> failures;
    channel.Tell(down, failures);
    readable = true;
    channel.Tell(down, failures);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].readable.has_value());
    ASSERT_TRUE(sent[1].readable.has_value());
    EXPECT_EQ(sent[1].readable->subject, "【停止】HTTP web01");
    EXPECT_THAT(
        sent[1].readable->bodyLines,
        ::testing::ElementsAre(
            "Server Stop(web01)", "対象：HTTP　|　80ポート　|　web01", "時刻：2027/01/03 09:00:00",
            "原因：接続を拒否されました（そのポートで待っているサーバーがありません）",
            "対処：サーバーのサービスが起動しているか、ポート番号が正しいかを確かめてくだ"
            "さい。"));
    // The plain form beside it stays whole: the program without the option reads it.
    EXPECT_EQ(sent[1].bodyPrefix, "Server Stop(");
    EXPECT_EQ(sent[1].text, "web01");
}

}  // namespace
