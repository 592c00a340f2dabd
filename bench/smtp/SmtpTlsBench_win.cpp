// Runs complete sessions as the deliverables do (Winsock, SChannel, real 300 ms pauses)
// through the TLS peer (tests/peers/tls_peer.py) to the in-process scripted server: plain on
// port 25, implicit TLS on 465 and STARTTLS on 587, all through the same front, and reports
// how far each lies above the time its fixed pauses take by themselves.
//   smtp_tls_bench [sessions per port]   (default 3)
// Needs the TLS peer, which scripts/bench.sh starts inside a network namespace of its own.
#include "mail/SendMail_win.h"
#include "settings/MemoryProfileStore.h"
#include "tests/support/ScriptedTcpServer_win.h"
#include "tests/support/TlsPeer_win.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const int sessions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!tlspeer::TrustTestAuthority()) {
        std::printf("smtp tls bench: skipped, no TLS peer (TOVREL_PEER_DIR) to talk to\n");
        return 0;
    }
    CSmtpReplies replies;
    replies.ehlo = "250-127.0.0.1 scripted\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n";
    CServerScript script;
    script.reply = SmtpReplyScript(replies);
    CScriptedTcpServer server(script, std::chrono::minutes(30));
    if (!server.Start()) {
        std::printf("smtp tls bench: the scripted server could not listen on 127.0.0.1\n");
        return 1;
    }
    const struct {
        uint16_t port;
        const char* mode;
    } ways[] = {{25, "plain"}, {465, "tls good"}, {587, "starttls good"}};

    int failures = 0;
    for (const auto& way : ways) {
        tlspeer::SetMode(way.port, std::string(way.mode) + " " + server.PortText());
        CMailAccount account;
        account.server = "localhost";
        account.portText = std::to_string(way.port);
        account.user = "tovrel";
        account.password = "secret";
        account.sender = "watch@tovrel.test";
        account.recipient = "admin@tovrel.test";

        std::vector<double> above;
        int pauses = 0;
        for (int i = 0; i < sessions; ++i) {
            CMailSeams seams = WinsockMailSeams();
            pauses = 0;
            const auto sleep = seams.pause;
            seams.pause = [&pauses, sleep](unsigned ms) {
                ++pauses;
                sleep(ms);
            };
            CStandardOutputCapture quiet;  // keeps the servers' replies off the report
            const CMemoryProfileStore none;
            CSendMail mail(none, seams);
            const auto start = std::chrono::steady_clock::now();
            const int result = mail.SendAccount(account, "127.0.0.1");
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            quiet.Finish();
            if (result != 0) ++failures;
            above.push_back(ms - pauses * double(kSmtpPauseMilliseconds));
        }
        std::sort(above.begin(), above.end());
        std::printf(
            "smtp tls bench: port %u (%s), %d sessions, %d pauses = %.1f s; above them: "
            "min %.1f ms, median %.1f ms, max %.1f ms\n",
            way.port, way.mode, sessions, pauses, pauses * kSmtpPauseMilliseconds / 1000.0,
            above.front(), above[above.size() / 2], above.back());
        tlspeer::SetMode(way.port, "");
    }
    if (failures > 0)
        std::printf("smtp tls bench: %d sessions did not run to their end\n", failures);
    return failures == 0 ? 0 : 1;
}
