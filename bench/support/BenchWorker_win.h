#pragma once
// The worker's host over a data folder as the program builds it, for the benchmarks that time
// its passes: boxes counted instead of shown, the day's log written, no mail account.
#include "monitor/WorkerHost_win.h"
#include "notify/BoxChannel_win.h"
#include "notify/LogChannel.h"
#include "notify/Notifier.h"
#include "settings/MemoryProfileStore.h"
#include "tests/support/ChannelSeams_win.h"

#include <atomic>
#include <memory>
#include <string>

namespace bench {

struct CBenchWorker {
    std::atomic<long> boxes{0};
    std::unique_ptr<CWorkerHost> host;
};

inline std::unique_ptr<CBenchWorker> MakeBenchWorker(const std::string& folder,
                                                     std::shared_ptr<IHttpProbe> probe,
                                                     std::shared_ptr<ITcpProbe> tcpProbe,
                                                     bool logSwitch) {
    auto worker = std::make_unique<CBenchWorker>();
    auto notifier = std::make_shared<CNotifier>([] { return g_monitorRunning.load() == 0; });
    auto box = CBoxChannel::Create("bench");
    CBenchWorker* counted = worker.get();
    CBoxChannelSeam::SetShowFunction(*box,
                                     [counted](HWND, const std::string&) { ++counted->boxes; });
    notifier->Add(kBoxChannel, box);
    notifier->Add(kLogChannel, std::make_shared<CLogChannel>([folder] { return folder; }, nullptr));
    worker->host =
        std::make_unique<CWorkerHost>(std::make_shared<CMemoryProfileStore>(), folder, nullptr,
                                      std::move(probe), std::move(tcpProbe), notifier);
    worker->host->SetLogSwitch(logSwitch);
    return worker;
}

}  // namespace bench
