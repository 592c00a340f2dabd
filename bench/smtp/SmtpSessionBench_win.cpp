// Runs complete sessions exactly as the deliverables do (Winsock, real 300 ms pauses) against
// the in-process scripted server on 127.0.0.1, and reports how far each lies above the
// 6.3 s that its 21 fixed pauses take by themselves.
//   smtp_session_bench [sessions]   (default 5)
#include "mail/SendMail_win.h"
#include "settings/MemoryProfileStore.h"
#include "tests/support/ScriptedTcpServer_win.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const int sessions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double floorMs = 21.0 * kSmtpPauseMilliseconds;

    CScriptedTcpServer server(CServerScript(), std::chrono::minutes(30));
    if (!server.Start()) {
        std::printf("smtp bench: the scripted server could not listen on 127.0.0.1\n");
        return 1;
    }
    CMemoryProfileStore store;
    store.WriteProfileString("Info", "StmpMail1", "127.0.0.1");
    store.WriteProfileString("Info", "SmtpPortNo1", server.PortText());
    store.WriteProfileString("Info", "SmtpAcaunt1", "tovrel");
    store.WriteProfileSecret("Info", "SmtpPassword1", "secret");
    store.WriteProfileString("Info", "FromMail1", "watch@tovrel.test");
    store.WriteProfileString("Info", "Mail1", "admin@tovrel.test");

    std::printf("smtp bench: %d complete sessions, fixed pauses %.0f ms each\n", sessions, floorMs);
    std::vector<double> above;
    for (int i = 0; i < sessions; ++i) {
        CStandardOutputCapture replies;  // keeps the servers' replies off the report
        CSendMail mail(store, WinsockMailSeams());
        const auto start = std::chrono::steady_clock::now();
        const int result = mail.SendByAccount(0, "127.0.0.1");
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        replies.Finish();
        std::printf("  session %d: result %d, %.1f ms, %.1f ms above the pauses\n", i + 1, result,
                    ms, ms - floorMs);
        above.push_back(ms - floorMs);
    }
    std::sort(above.begin(), above.end());
    std::printf("smtp bench: above the %.1f s floor: min %.1f ms, median %.1f ms, max %.1f ms\n",
                floorMs / 1000.0, above.front(), above[above.size() / 2], above.back());
    return 0;
}
