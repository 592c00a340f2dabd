// Time per target of the worker's check: TCP beside HTTP, for targets that answer, that refuse
// and (with --never) that never answer, in interleaved rounds through the program's context
// with its real probes, bounds and pauses (the log switch off, no mail account).
//
// Usage: bench_tcp [rounds] [--targets=N] [--never=ADDRESS] [--never-rounds=N]
//   rounds        interleaved rounds of the answering and refused passes (default 7)
//   targets       answering targets per pass, 10 to 1000 (default 100)
//   never         a loopback address whose connection requests are dropped (tcp-time.sh
//                 sets one up); without it the targets that never answer are left out
//   never-rounds  interleaved rounds for those (default 2: each target costs about 55 s)
#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"
#include "platform/TcpConnect_win.h"
#include "bench/support/BenchWorker_win.h"
#include "monitor/MonitorWorker.h"
#include "probe/HttpProber_win.h"
#include "probe/ProbeHelper_win.h"
#include "probe/TcpProber_win.h"
#include "settings/MemoryProfileStore.h"
#include "bench/support/LoopbackServers_win.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct CBenchOptions {
    int rounds = 7;
    int targets = 100;
    std::string never;  // empty: no targets that never answer
    int neverRounds = 2;
};

bool ReadOptions(int argc, char** argv, CBenchOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            const size_t length = std::char_traits<char>::length(name);
            return arg.compare(0, length, name) == 0 ? arg.c_str() + length : nullptr;
        };
        if (const char* text = value("--targets=")) {
            options.targets = std::atoi(text);
            if (options.targets < 10 || options.targets > 1000) return false;
        } else if (const char* text = value("--never=")) {
            options.never = text;
            if (options.never.rfind("127.", 0) != 0) return false;  // loopback only
        } else if (const char* text = value("--never-rounds=")) {
            options.neverRounds = std::max(1, std::atoi(text));
        } else if (!arg.empty() && arg[0] >= '0' && arg[0] <= '9') {
            options.rounds = std::max(1, std::atoi(arg.c_str()));
        } else {
            return false;
        }
    }
    return true;
}

// A data folder of its own with one list file, rewritten per pass.
class CBenchFolder {
public:
    CBenchFolder() {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        m_path = Cp932FromWide(temp) + "tovrel-bench-tcp-" +
                 std::to_string(::GetCurrentProcessId()) + "\\";
        ::CreateDirectoryW(WideFromCp932(m_path).c_str(), nullptr);
    }
    ~CBenchFolder() {
        ::DeleteFileW(WideFromCp932(m_path + "URL.TXT").c_str());
        ::RemoveDirectoryW(WideFromCp932(m_path).c_str());
    }
    const std::string& Path() const { return m_path; }
    void WriteList(const std::string& kind, uint16_t port, const std::string& host, int count) {
        std::string list;
        for (int i = 0; i < count; ++i)
            list += kind + "　|　" + std::to_string(port) + "ポート　|　" + host + "\r\n";
        CFileHandle file(::CreateFileW(WideFromCp932(m_path + "URL.TXT").c_str(), GENERIC_WRITE, 0,
                                       nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        ::WriteFile(file.Get(), list.data(), static_cast<DWORD>(list.size()), &written, nullptr);
    }

private:
    std::string m_path;
};

// Milliseconds per target of one pass over `count` equal targets.
double TimePass(IMonitorHost& worker, CBenchFolder& folder, const std::string& kind, uint16_t port,
                const std::string& host, int count) {
    folder.WriteList(kind, port, host, count);
    const double start = bench::Seconds();
    RunMonitorPass(worker);
    return (bench::Seconds() - start) * 1000.0 / count;
}

}  // namespace

int main(int argc, char** argv) {
    // The HTTP probe's helpers are copies of this program, as they are of Tovrel.exe.
    if (const std::optional<int> helperExit = RunAsProbeHelper()) return *helperExit;
    CBenchOptions options;
    if (!ReadOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: bench_tcp [rounds] [--targets=10..1000] [--never=127.x.y.z] "
                     "[--never-rounds=N]\n");
        return 2;
    }
    bench::CLoopbackHttpServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "bench_tcp: cannot start the loopback server\n");
        return 1;
    }
    // Nothing listens on the port the server held before it: a refusal. Taken from a
    // listener that is then closed.
    uint16_t refusedPort = 0;
    {
        CSocket probe(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(probe.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        int length = sizeof address;
        ::getsockname(probe.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        refusedPort = ntohs(address.sin_port);
    }

    CBenchFolder folder;
    auto worker = bench::MakeBenchWorker(folder.Path(), std::make_shared<CHttpProber>(),
                                         std::make_shared<CTcpProber>(), false);
    CWorkerHost& context = *worker->host;
    g_monitorRunning.store(1);  // as after the program's start, without the worker's thread

    const uint16_t port = server.Port();
    // The first uses: WinINet in the helper, Winsock, the helper's start.
    TimePass(context, folder, "HTTP", port, "127.0.0.1", 10);
    TimePass(context, folder, "TCP", port, "127.0.0.1", 10);

    std::vector<double> tcpAnswer, httpAnswer, tcpRefused, httpRefused, tcpNever, httpNever;
    for (int round = 0; round < options.rounds; ++round) {
        tcpAnswer.push_back(TimePass(context, folder, "TCP", port, "127.0.0.1", options.targets));
        httpAnswer.push_back(TimePass(context, folder, "HTTP", port, "127.0.0.1", options.targets));
        tcpRefused.push_back(TimePass(context, folder, "TCP", refusedPort, "127.0.0.1", 1));
        httpRefused.push_back(TimePass(context, folder, "HTTP", refusedPort, "127.0.0.1", 1));
    }
    if (!options.never.empty()) {
        for (int round = 0; round < options.neverRounds; ++round) {
            tcpNever.push_back(TimePass(context, folder, "TCP", port, options.never, 1));
            httpNever.push_back(TimePass(context, folder, "HTTP", port, options.never, 1));
        }
    }
    const long expectedBoxes =
        2L * options.rounds + (options.never.empty() ? 0 : 2L * options.neverRounds);

    g_monitorRunning.store(0);
    const long boxes = worker->boxes;
    worker.reset();  // ends the HTTP probe's helper
    server.Stop();

    std::printf(
        "bench_tcp: the worker's check per target on 127.0.0.1 (5 attempts, 1 s pauses after "
        "failed ones, 10 s bounds), medians of interleaved rounds, ms per target\n");
    std::printf("  answering, %d targets a pass, %d rounds:  TCP %8.3f   HTTP %8.3f\n",
                options.targets, options.rounds, bench::Median(tcpAnswer),
                bench::Median(httpAnswer));
    std::printf("  refused, %d rounds:                       TCP %8.1f   HTTP %8.1f\n",
                options.rounds, bench::Median(tcpRefused), bench::Median(httpRefused));
    if (options.never.empty()) {
        std::printf("  never answering: left out (give --never=ADDRESS; bench/tcp/tcp-time.sh)\n");
    } else {
        std::printf("  never answering (%s), %d rounds:   TCP %8.1f   HTTP %8.1f\n",
                    options.never.c_str(), options.neverRounds, bench::Median(tcpNever),
                    bench::Median(httpNever));
    }
    std::printf("  failure boxes %ld (expected %ld)\n", boxes, expectedBoxes);
    return boxes == expectedBoxes ? 0 : 1;
}
