#pragma once
// A host that records every outside call of the worker or the manual check, in order, and
// answers from tables: no window, no network, no waiting.
#include "monitor/MonitorWorker.h"
#include "monitor/ResultLog.h"
#include "settings/MemoryProfileStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class CFakeMonitorHost : public IMonitorHost {
public:
    CMemoryProfileStore profile;
    std::vector<std::string> list;
    int logSwitch = 0;
    // Per address the answers of the attempts in order; past the end, or for an unknown
    // address, the server does not answer.
    std::map<std::string, std::vector<int>> answers;
    // How many interval waits run out; the one after them reports shutdown.
    int waitsThatRunOut = 1;
    bool stopping = false;
    // Called after each recorded event, with the event; may change the host's state.
    std::function<void(const std::string&)> afterEvent;
    // An address whose probe throws, and whether writing a log line throws.
    std::string probeThrowsFor;
    bool logThrows = false;

    std::vector<std::string> trace;

    const IProfileStore& Profile() const override { return profile; }
    bool WaitInterval(uint64_t milliseconds) override {
        Record("wait " + std::to_string(milliseconds));
        if (waitsThatRunOut <= 0) return false;
        --waitsThatRunOut;
        return true;
    }
    void Pause(unsigned milliseconds) override { Record("pause " + std::to_string(milliseconds)); }
    bool Stopping() const override { return stopping; }
    std::vector<std::string> ReadTargetList() override {
        Record("list");
        return list;
    }
    int LogSwitch() override {
        Record("switch");
        return logSwitch;
    }
    int ProbeHttpServer(const std::string& address, const std::string& port,
                        const std::string& kind) override {
        Record("probe " + kind + " " + port + " " + address);
        if (address == probeThrowsFor) throw std::runtime_error("no HTTP session");
        std::vector<int>& queue = answers[address];
        if (queue.empty()) return 0;
        const int answer = queue.front();
        queue.erase(queue.begin());
        return answer;
    }
    void NotifyByMail(const std::string& address) override { Record("mail " + address); }
    void ShowMessage(const std::string& text) override { Record("message " + text); }
    void RunPingProgram(const std::string& mode, const std::string& kind,
                        const std::string& address, int logFlag) override {
        Record("ping " + mode + " " + kind + " " + address + " " + std::to_string(logFlag));
    }
    void WriteResultLog(int succeeded, const std::string& line) override {
        if (logThrows) throw std::runtime_error("log file held by another program");
        // A fixed clock: the line as the real log would hold it.
        Record("log " + FormatResultLogLine(succeeded, line, LocalTime{2024, 1, 5, 9, 3, 7}));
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
    void Record(const std::string& event) {
        trace.push_back(event);
        // A loop that does not end when told to: fail, and end it, rather than hang.
        if (trace.size() > 10000) {
            ADD_FAILURE() << "runaway worker, last event: " << event;
            stopping = true;
            waitsThatRunOut = 0;
            g_monitorRunning.store(0);
            afterEvent = nullptr;
            throw std::runtime_error("runaway");
        }
        if (afterEvent) afterEvent(event);
    }
};
