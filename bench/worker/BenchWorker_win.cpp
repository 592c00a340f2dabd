// Time of one monitoring pass over 100 HTTP targets that all answer, served by a small
// in-process HTTP server on 127.0.0.1, with the log switch off and on; and the process's
// peak working set. Usage: bench_worker [passes]
#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"
#include "monitor/MonitorContext_win.h"
#include "settings/MemoryProfileStore.h"

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kTargets = 100;

// Answers every connection with one small response and closes it.
class CLoopbackHttpServer {
public:
    bool Start() {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
        m_listener.Attach(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        if (!m_listener) return false;
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return false;
        int length = sizeof address;
        ::getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        if (::listen(m_listener.Get(), SOMAXCONN) != 0) return false;
        const SOCKET listener = m_listener.Get();
        m_thread = std::thread([this, listener] { Serve(listener); });
        return true;
    }
    void Stop() {
        m_stopping.store(true);
        m_listener.Close();  // ends the accept
        if (m_thread.joinable()) m_thread.join();
        ::WSACleanup();
    }
    unsigned short Port() const { return m_port; }
    long Served() const { return m_served.load(); }

private:
    void Serve(SOCKET listener) {
        while (!m_stopping.load()) {
            CSocket client(::accept(listener, nullptr, nullptr));
            if (!client) continue;
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int got = ::recv(client.Get(), buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, got);
            }
            static const char kResponse[] =
                "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
            ::send(client.Get(), kResponse, sizeof kResponse - 1, 0);
            ::shutdown(client.Get(), SD_SEND);
            ++m_served;
        }
    }

    CSocket m_listener;
    unsigned short m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<long> m_served{0};
};

// The context with the log switch forced on (there is no check box here).
class CLoggingHost : public IMonitorHost {
public:
    explicit CLoggingHost(CMonitorContext& context) : m_context(context) {}
    const IProfileStore& Profile() const override { return m_context.Profile(); }
    bool WaitInterval(uint64_t ms) override { return m_context.WaitInterval(ms); }
    void Pause(unsigned ms) override { m_context.Pause(ms); }
    bool Stopping() const override { return m_context.Stopping(); }
    std::vector<std::string> ReadTargetList() override { return m_context.ReadTargetList(); }
    int LogSwitch() override { return 1; }
    int ProbeHttpServer(const std::string& a, const std::string& p, const std::string& k) override {
        return m_context.ProbeHttpServer(a, p, k);
    }
    void NotifyByMail(const std::string& address) override { m_context.NotifyByMail(address); }
    void ShowMessage(const std::string& text) override { m_context.ShowMessage(text); }
    void RunPingProgram(const std::string& m, const std::string& k, const std::string& a,
                        int flag) override {
        m_context.RunPingProgram(m, k, a, flag);
    }
    void WriteResultLog(int s, const std::string& line) override { m_context.WriteResultLog(s, line); }

private:
    CMonitorContext& m_context;
};

double Seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Best and mean milliseconds per target over `passes` passes.
void TimePasses(IMonitorHost& host, int passes, double& best, double& mean) {
    best = 1e300;
    double total = 0;
    for (int i = 0; i < passes; ++i) {
        const double start = Seconds();
        RunMonitorPass(host);
        const double perTarget = (Seconds() - start) * 1000.0 / kTargets;
        best = std::min(best, perTarget);
        total += perTarget;
    }
    mean = total / passes;
}

void RemoveFolder(const std::string& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(WideFromCp932(folder + "Log\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ::DeleteFileW((WideFromCp932(folder + "Log\\") + found.cFileName).c_str());
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(WideFromCp932(folder + "Log").c_str());
    ::DeleteFileW(WideFromCp932(folder + "URL.TXT").c_str());
    ::RemoveDirectoryW(WideFromCp932(folder).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    CLoopbackHttpServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "bench_worker: cannot start the loopback server\n");
        return 1;
    }

    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::string folder = Cp932FromWide(temp) + "tovrel-bench-worker-" +
                               std::to_string(::GetCurrentProcessId()) + "\\";
    ::CreateDirectoryW(WideFromCp932(folder).c_str(), nullptr);
    ::CreateDirectoryW(WideFromCp932(folder + "Log").c_str(), nullptr);
    std::string list;
    for (int i = 0; i < kTargets; ++i)
        list += "HTTP　|　" + std::to_string(server.Port()) + "ポート　|　127.0.0.1/t" +
                std::to_string(i) + "\r\n";
    {
        CFileHandle file(::CreateFileW(WideFromCp932(folder + "URL.TXT").c_str(), GENERIC_WRITE,
                                       0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        ::WriteFile(file.Get(), list.data(), static_cast<DWORD>(list.size()), &written, nullptr);
    }

    auto context = CMonitorContext::Create(std::make_shared<CMemoryProfileStore>(), folder,
                                           "bench_worker", nullptr);
    long failures = 0;
    context->SetMessageFunction([&](HWND, const std::string&) { ++failures; });
    g_monitorRunning.store(1);  // as after Start, without the thread

    RunMonitorPass(*context);  // warm-up: first WinINet use, first connections
    double bestOff = 0, meanOff = 0, bestOn = 0, meanOn = 0;
    TimePasses(*context, passes, bestOff, meanOff);
    CLoggingHost logging(*context);
    TimePasses(logging, passes, bestOn, meanOn);

    g_monitorRunning.store(0);
    context->Shutdown();
    const long served = server.Served();
    server.Stop();
    RemoveFolder(folder);

    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);

    std::printf("bench_worker: one pass over %d answering HTTP targets on 127.0.0.1, %d passes each\n",
                kTargets, passes);
    std::printf("  log switch off: %.3f ms per target (best), %.3f ms (mean)\n", bestOff, meanOff);
    std::printf("  log switch on:  %.3f ms per target (best), %.3f ms (mean)\n", bestOn, meanOn);
    std::printf("  requests served %ld, failure messages %ld\n", served, failures);
    std::printf("  peak working set %.1f MiB\n",
                static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0));
    return failures == 0 ? 0 : 1;
}
