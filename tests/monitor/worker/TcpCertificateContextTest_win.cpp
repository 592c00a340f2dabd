// The worker's context with TCP targets and the certificate warning: real probes against the
// TCP and certificate peers, the real state file in the data folder, the mail through the SMTP
// peer; the clock and the message box replaced, and the TCP bound shortened.
#include "monitor/MonitorContext_win.h"
#include "tests/monitor/worker/MonitorContextSeam_win.h"

#include "monitor/ManualCheck.h"
#include "mail/EncodedWord.h"
#include "mail/SendMail.h"
#include "notify/NoticeTexts.h"
#include "monitor/TargetLine.h"
#include "platform/Cp932Text_win.h"
#include "probe/HttpProber_win.h"
#include "probe/TcpProber_win.h"
#include "settings/MemoryProfileStore.h"
#include "tests/support/CertPeer_win.h"
#include "tests/support/TestFolder_win.h"
#include "text/Iso2022Jp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;

namespace {

// Drives a real monitor context through passes and manual checks against local peers and compares
// what comes out: recorded boxes, log files, CertWarn.txt and the mails the SMTP peer saved.
// MakeContext builds the context on an in-memory profile and replaces its box, pause and clock
// functions; UseSmtpPeer then writes to that profile, and WriteList supplies the targets before a
// pass runs. The data folder outlives a context within a test, so a second MakeContext acts as a
// restart that finds the earlier files.
const char kAppName[] = "worker_tcp_cert_test";
// tcp_peer.py: 18190 accepts, 18192 is refused.
const std::string kAccepting = "TCP　|　18190ポート　|　127.0.0.1";
const std::string kRefused = "TCP　|　18192ポート　|　127.0.0.1";
const std::string kSoon = "HTTPS　|　18471ポート　|　localhost";
const std::string kLater = "HTTPS　|　18472ポート　|　localhost";
const std::string kExpired = "HTTPS　|　18473ポート　|　localhost";
constexpr DWORD kTcpBoundMs = 1500;

// "YYYY/MM/DD" of a moment in this machine's time zone, by another road than the context's.
std::string LocalDateOf(int64_t seconds) {
    // A FILETIME counts steps of 100 nanoseconds from 1601, so the seconds are multiplied by ten
    // million and moved by the distance from 1601 to 1970. For 0 seconds the value is that
    // distance alone, which is 1970-01-01 in UTC.
    const uint64_t value = static_cast<uint64_t>(seconds) * 10000000ull + 116444736000000000ull;
    // The low 32 bits come first in the structure, then the high ones.
    FILETIME utc = {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
    FILETIME local;
    SYSTEMTIME time;
    ::FileTimeToLocalFileTime(&utc, &local);
    ::FileTimeToSystemTime(&local, &time);
    char text[16];
    std::snprintf(text, sizeof text, "%04u/%02u/%02u", time.wYear, time.wMonth, time.wDay);
    return text;
}

// Saved mails of the SMTP peer whose envelope or text holds `token`.
std::vector<std::string> PeerMailsHolding(const std::string& token) {
    const char* dir = std::getenv("TOVREL_PEER_DIR");
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    std::string folder = dir ? dir : "";
    // A path that starts with a slash is put on drive Z:, so /tmp/peer becomes Z:\tmp\peer before
    // the mail folder is added.
    if (!folder.empty() && folder[0] == '/') folder = "Z:" + folder;
    for (char& c : folder)
        if (c == '/') c = '\\';
    folder += "\\smtp_mail\\";
    std::vector<std::string> mails;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(WideFromCp932(folder + "*.eml").c_str(), &found);
    // With no saved mail there is no search handle to close, and the caller gets an empty list.
    if (search == INVALID_HANDLE_VALUE) return mails;
    do {
        const std::string name = Cp932FromWide(found.cFileName);
        const std::string message = ReadWholeFile(folder + name);
        // Each mail has a companion file of the same name: the four characters of .eml are cut off
        // and .json is added, so 7.eml leads to 7.json.
        const std::string info = ReadWholeFile(folder + name.substr(0, name.size() - 4) + ".json");
        // A hit in either file counts the mail once, and the message text is returned in both
        // cases. The list follows the order of the file search, so callers count matches instead
        // of relying on positions.
        if (message.find(token) != std::string::npos || info.find(token) != std::string::npos)
            mails.push_back(message);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return mails;
}

class TcpCertificateContextTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The HTTPS targets that should answer depend
    // on it, since a certificate that is not trusted makes a check fail.
    static void SetUpTestSuite() { ASSERT_TRUE(certpeer::TrustAuthority()); }

    void SetUp() override {
        // File names are appended directly, as in m_dataFolder + "URL.TXT", so the path has to end
        // in a separator.
        m_dataFolder = m_folder.Path();
        ::CreateDirectoryW(WideFromCp932(m_dataFolder + "Log").c_str(), nullptr);
        g_monitorRunning.store(1);  // as after Start, without the thread
        // The clock starts at the real time because the peers' certificates have real end dates.
        // After that it moves only when a test changes m_now.
        m_now = static_cast<int64_t>(std::time(nullptr));
    }
    void TearDown() override {
        // The context has to go here and not with the members: m_mutex, m_messages and m_pauses
        // are declared after m_context and so are destroyed before it, while the functions set in
        // MakeContext still refer to them.
        if (m_context) m_context->Shutdown();
        m_context.reset();
        g_monitorRunning.store(0);
    }

    // A context like the program's, with the TCP bound shortened (or no TCP probe at all), the
    // clock at m_now and the boxes recorded. CertWarnDays as given.
    void MakeContext(uint32_t warnDays, bool withTcpProbe = true) {
        // A context left from an earlier call is shut down before its successor is built on the
        // same data folder.
        if (m_context) m_context->Shutdown();
        auto profile = std::make_shared<CMemoryProfileStore>();
        // The local shared pointer ends with this function, so m_profile is usable only while the
        // context keeps the profile. Every call starts an empty profile, and settings written for
        // the previous context, the mail account included, are gone.
        m_profile = profile.get();
        profile->WriteProfileInt("Options", "CertWarnDays", warnDays);
        // Set anew for every context, so one built after a Shutdown starts from the same value as
        // the first.
        g_monitorRunning.store(1);
        // A null TCP prober stands for a machine on which no connection can be tried; the HTTP
        // prober is shared by all contexts of a test.
        m_context = CMonitorContext::Create(
            profile, m_dataFolder, kAppName, nullptr, m_prober,
            withTcpProbe ? std::make_shared<CTcpProber>(kTcpBoundMs) : nullptr);
        Seam(m_context).SetMessageFunction([this](HWND, const std::string& text) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages.push_back(text);
        });
        // Pauses are recorded and not waited out: the ten pauses of two dead targets would
        // otherwise add ten seconds.
        Seam(m_context).SetPauseFunction([this](unsigned milliseconds) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pauses.push_back(milliseconds);
        });
        // m_now is read at every call, so a test can move the clock without building a new
        // context.
        Seam(m_context).SetClockFunction([this] { return m_now; });
        m_context->SetLogSwitch(1);
    }

    // Mail account 1 to the SMTP peer, to a recipient no other test uses.
    std::string UseSmtpPeer() {
        const std::string recipient =
            "cert-" + std::to_string(::GetCurrentProcessId()) + "@example.test";
        // MakeContext has to come first, since these values go into the current context's profile.
        // The keys must stay spelled as they are, StmpMail1 and SmtpAcaunt1 included, or the
        // account lacks that value.
        m_profile->WriteProfileInt("Info", "MailCheck1", 1);
        m_profile->WriteProfileString("Info", "Mail1", recipient);
        m_profile->WriteProfileString("Info", "FromMail1", "tovrel@example.test");
        m_profile->WriteProfileString("Info", "StmpMail1", "127.0.0.1");
        m_profile->WriteProfileString("Info", "SmtpAcaunt1", "tovrel-test");
        m_profile->WriteProfileSecret("Info", "SmtpPassword1", "Pell-quin-7");
        m_profile->WriteProfileString("Info", "SmtpPortNo1", "18025");
        return recipient;
    }

    void WriteList(const std::vector<std::string>& lines) {
        std::string content;
        for (const std::string& line : lines) content += line + "\r\n";
        // The file is replaced as a whole. A failed ASSERT leaves only this helper: the test is
        // marked as failed but goes on.
        ASSERT_TRUE(WriteWholeFile(m_dataFolder + "URL.TXT", content));
    }

    std::vector<std::string> TakeMessages() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Taking the messages also empties the list, so each check sees just the boxes shown since
        // the one before.
        return std::exchange(m_messages, {});
    }
    // Nothing is cleared here, unlike in TakeMessages: the count covers all passes of the test so
    // far.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        WIN32_FIND_DATAW found;
        const std::string folder = m_dataFolder + "Log\\";
        HANDLE search = ::FindFirstFileW(WideFromCp932(folder + "*.txt").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return lines;
        do {
            for (const std::string& line :
                 TextLines(ReadWholeFile(folder + Cp932FromWide(found.cFileName))))
                lines.push_back(line);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        return lines;
    }
    std::string StateFile() const { return ReadWholeFile(m_dataFolder + "CertWarn.txt"); }

    // The date comes from LocalDateOf and not from the context, so a mistake in the context's own
    // conversion shows up as a difference.
    static std::string Warning(const std::string& line, int64_t end) {
        return line + "の証明書は、" + LocalDateOf(end) + " に期限が切れます。";
    }

    // Declared first and so destroyed last, after the other members that work with files in it.
    CTestFolder m_folder{"worker-tcp-cert"};
    std::string m_dataFolder;
    std::shared_ptr<CHttpProber> m_prober = std::make_shared<CHttpProber>();
    std::shared_ptr<CMonitorContext> m_context;
    CMemoryProfileStore* m_profile = nullptr;
    int64_t m_now = 0;
    // Guards m_messages and m_pauses, which the replaced functions fill.
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::vector<unsigned> m_pauses;
};

// ---- TCP targets --------------------------------------------------------------------------

TEST_F(TcpCertificateContextTest, TcpTargetsAreCheckedShownAndLoggedLikeHttpOnes) {
    MakeContext(0);
    WriteList({kAccepting, kRefused, "TCP　|　18190ポート　|　::1"});
    RunMonitorPass(Seam(m_context).Host());
    EXPECT_THAT(TakeMessages(),
                ElementsAre(kRefused + "のアドレスのサーバーは、落ちている可能性があります。",
                            "TCP　|　18190ポート　|　::"
                            "1のアドレスのサーバーは、落ちている可能性があります。"));
    const std::vector<std::string> log = LogLines();
    // The size is asserted before the lines are indexed. Only their ends are compared, because
    // each begins with a stamp taken from the running clock.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_THAT(log[0], EndsWith(" [成功] " + kAccepting));
    EXPECT_THAT(log[1], EndsWith(" [失敗] " + kRefused));
    EXPECT_THAT(log[2], EndsWith(" [失敗] TCP　|　18190ポート　|　::1"));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Two dead targets with five attempts make ten pauses; the accepting one answers at its
        // first attempt and adds none.
        EXPECT_EQ(m_pauses, std::vector<unsigned>(10, 1000u)) << "five attempts each";
    }

    m_context->RunManualCheck();
    EXPECT_THAT(
        TakeMessages(),
        ElementsAre(kAccepting + "のサーバーへの接続は、成功しました。",
                    "(18192ポート)127.0.0.1のアドレスのサーバーは、落ちている可能性があります。",
                    "(18190ポート)::1のアドレスのサーバーは、落ちている可能性があります。"));
    EXPECT_EQ(LogLines().size(), 3u) << "the manual check writes no log line";
}

TEST_F(TcpCertificateContextTest, WithoutATcpProbeTheUserIsToldOncePerRun) {
    MakeContext(0, /*withTcpProbe=*/false);
    WriteList({kAccepting, kRefused});
    RunMonitorPass(Seam(m_context).Host());
    m_context->RunManualCheck();
    RunMonitorPass(Seam(m_context).Host());
    // Two TCP targets in two passes and a manual check would give six boxes if each were told of
    // separately.
    EXPECT_THAT(TakeMessages(), ElementsAre(std::string(kCannotConnectMessage)));
    EXPECT_THAT(LogLines(), IsEmpty());
}

// ---- the certificate warning ----------------------------------------------------------------

TEST_F(TcpCertificateContextTest, TheNearEndIsWarnedOfOnceADayAndAfterARestartNotAgain) {
    const int64_t soonEnd = certpeer::CertificateEnd(certpeer::kSoonPort);
    // An end already in the past would turn the expected warning into a failed check, so the test
    // stops here if the peer's certificate has run out.
    ASSERT_GT(soonEnd, m_now);
    MakeContext(30);
    const std::string recipient = UseSmtpPeer();
    WriteList({kSoon, kLater, kExpired});
    RunMonitorPass(Seam(m_context).Host());
    // kLater is outside the 30 days and gets no box. The certificate of kExpired has already
    // ended, which makes its check fail, so it gets the failure text and no warning.
    EXPECT_THAT(TakeMessages(),
                ElementsAre(Warning(kSoon, soonEnd),
                            kExpired + "のアドレスのサーバーは、落ちている可能性があります。"));
    const std::vector<std::string> log = LogLines();
    // Three targets give four lines, because kSoon has one for the check and one for the warning.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_THAT(log[0], EndsWith(" [成功] " + kSoon));
    EXPECT_THAT(log[1], EndsWith(" [期限] " + kSoon + " " + LocalDateOf(soonEnd)));
    EXPECT_THAT(log[2], EndsWith(" [成功] " + kLater));
    EXPECT_THAT(log[3], EndsWith(" [失敗] " + kExpired));
    const std::string today = LocalDateOf(m_now);
    // One claim is one line: the local day, a space and the whole target line.
    EXPECT_EQ(StateFile(), today + " " + kSoon + "\r\n");
    // One warning mail and one failure mail, each with its body line.
    const std::vector<std::string> mails = PeerMailsHolding(recipient);
    ASSERT_EQ(mails.size(), 2u);
    int certMails = 0;
    // The warning mail is found by its body line, since the search may return the two mails in
    // either order.
    for (const std::string& mail : mails)
        if (mail.find("Server Cert(localhost " + LocalDateOf(soonEnd) + ")\r\n") !=
            std::string::npos)
            ++certMails;
    EXPECT_EQ(certMails, 1);

    // The same day: no second warning, neither in this run nor after a restart.
    m_profile->WriteProfileInt("Info", "MailCheck1", 0);
    RunMonitorPass(Seam(m_context).Host());
    // The new context shares only the data folder with the old one, so the claim of the day can
    // reach it through CertWarn.txt alone.
    MakeContext(30);
    WriteList({kSoon, kLater});
    RunMonitorPass(Seam(m_context).Host());
    // The single box belongs to the pass before the restart, where kExpired was still in the list.
    EXPECT_THAT(TakeMessages(),
                ElementsAre(kExpired + "のアドレスのサーバーは、落ちている可能性があります。"));

    // A day later it comes again; the file then holds that day alone.
    m_now += 86400;
    RunMonitorPass(Seam(m_context).Host());
    EXPECT_THAT(TakeMessages(), ElementsAre(Warning(kSoon, soonEnd)));
    EXPECT_EQ(StateFile(), LocalDateOf(m_now) + " " + kSoon + "\r\n");
    // Never for the certificate that lasts 300 days, even 200 days on.
    m_now += 200 * 86400;
    // The clock is now 201 days on, which leaves kLater about 99 days, still far more than 30.
    RunMonitorPass(Seam(m_context).Host());
    // Only kLater is looked for; whatever is shown for kSoon so long after its end is not judged
    // here.
    for (const std::string& message : TakeMessages())
        EXPECT_EQ(message.find(kLater), std::string::npos) << message;
}

TEST_F(TcpCertificateContextTest, OffByDefaultAndForPlainHttp) {
    MakeContext(0);
    WriteList({kSoon, "HTTP　|　18080ポート　|　localhost"});
    RunMonitorPass(Seam(m_context).Host());
    // The second half turns the warning on but lists plain HTTP only, so each half lacks one of
    // the two conditions.
    MakeContext(30);
    WriteList({"HTTP　|　18080ポート　|　localhost"});
    RunMonitorPass(Seam(m_context).Host());
    // The recorded boxes belong to the fixture and not to a context, so this covers both passes.
    EXPECT_THAT(TakeMessages(), IsEmpty());
    EXPECT_EQ(::GetFileAttributesW(WideFromCp932(m_dataFolder + "CertWarn.txt").c_str()),
              INVALID_FILE_ATTRIBUTES)
        << "no state file without a warning";
}

TEST_F(TcpCertificateContextTest, AStateFileNotOfItsFormIsReplacedNotTrusted) {
    const int64_t soonEnd = certpeer::CertificateEnd(certpeer::kSoonPort);
    const std::string today = LocalDateOf(m_now);
    // The first two contents hold today's claim for kSoon, once followed by a foreign line and
    // once behind a UTF-8 byte order mark. If the readable part were accepted, no warning would
    // appear. The third is 100000 zero bytes.
    for (const std::string& bad :
         {today + " " + kSoon + "\r\nnot a line of this file\r\n",
          std::string("\xEF\xBB\xBF") + today + " " + kSoon + "\r\n", std::string(100000, '\0')}) {
        // The file is written before the context exists, so the context meets this content
        // whenever it first reads the file.
        ASSERT_TRUE(WriteWholeFile(m_dataFolder + "CertWarn.txt", bad));
        MakeContext(30);
        WriteList({kSoon});
        RunMonitorPass(Seam(m_context).Host());
        EXPECT_THAT(TakeMessages(), ElementsAre(Warning(kSoon, soonEnd)));
        // The pass leaves just the one good line, with nothing of the old content kept.
        EXPECT_EQ(StateFile(), today + " " + kSoon + "\r\n");
    }
    // A good file is trusted: the same day, no warning.
    MakeContext(30);
    // The last round of the loop left a good file with today's claim, and the new context has
    // nothing else to know it from.
    RunMonitorPass(Seam(m_context).Host());
    EXPECT_THAT(TakeMessages(), IsEmpty());
}

}  // namespace

// With "ReadableMail", an HTTPS server whose certificate is not trusted, or has ended, is told
// as a certificate problem, not as a server that may be down: the mail's subject says so, its
// body and the box give the cause the probe found.
TEST_F(TcpCertificateContextTest, ACertificateProblemIsToldAsOneWithReadableMail) {
    const std::string untrusted = "HTTPS　|　18474ポート　|　localhost";
    // With 0 days no end is warned of, so every mail of this test reports a failed check.
    MakeContext(0);
    m_profile->WriteProfileInt("Options", "ReadableMail", 1);
    const std::string recipient = UseSmtpPeer();
    WriteList({untrusted, kExpired});
    RunMonitorPass(Seam(m_context).Host());
    const std::string down = "のアドレスのサーバーは、落ちている可能性があります。";
    const std::string untrustedCause =
        "原因：サーバーの証明書を信頼できません（信頼された発行元の証明書ではありません）";
    const std::string expiredCause =
        "原因：サーバーの証明書の有効期限が切れています（または、まだ有効になっていません）";
    EXPECT_THAT(TakeMessages(), ElementsAre(untrusted + down + "\n" + untrustedCause,
                                            kExpired + down + "\n" + expiredCause));
    // Readable mails only: the recipient is this program's, which other cases mailed too.
    std::vector<std::string> mails;
    // A readable mail is recognised by its very first characters, which keeps out the mails the
    // earlier test sent to the same recipient.
    for (const std::string& mail : PeerMailsHolding(recipient))
        if (mail.rfind("From: <", 0) == 0) mails.push_back(mail);
    ASSERT_EQ(mails.size(), 2u);
    const struct {
        std::string subject;
        std::string cause;
    } expected[] = {{"【証明書エラー】HTTPS localhost 18474ポート", untrustedCause},
                    {"【証明書エラー】HTTPS localhost 18473ポート", expiredCause}};
    for (const auto& e : expected) {
        // A long subject may be encoded as several header lines. They are joined with line ends,
        // as they stand in the saved mail, so that one search covers the whole header.
        std::string subject;
        for (const std::string& line : EncodedHeaderLines("Subject", e.subject, nullptr))
            subject += line + "\r\n";
        // Exactly one mail must hold both the subject and its cause, so two mails with their
        // causes swapped would fail, while their order does not matter.
        EXPECT_EQ(std::count_if(mails.begin(), mails.end(),
                                [&](const std::string& mail) {
                                    // The body is searched in ISO-2022-JP, and the line ends
                                    // around the cause make sure it fills a line of its own.
                                    return mail.find(subject) != std::string::npos &&
                                           mail.find("\r\n" + Iso2022JpFromCp932(e.cause) +
                                                     "\r\n") != std::string::npos;
                                }),
                  1)
            << e.subject;
    }
}
