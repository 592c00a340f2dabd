#include "monitor/InOrderRun.h"

#include "monitor/InOrderRunThread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace {

enum class ItemState : unsigned char { kWaiting, kDone, kFailed, kNotStarted };

}  // namespace

size_t RunInOrder(size_t count, size_t width, const std::function<void(size_t)>& work,
                  const std::function<void(size_t)>& report, const std::function<bool()>& stop) {
    if (count == 0) return 0;
    width = std::min(std::max<size_t>(width, 1), count);
    std::vector<ItemState> states(count, ItemState::kWaiting);
    std::vector<std::exception_ptr> errors(count);
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<size_t> next{0};
    std::atomic<bool> abandon{false};

    auto workLoop = [&] {
        for (;;) {
            const size_t item = next.fetch_add(1);
            if (item >= count) return;
            ItemState outcome = ItemState::kDone;
            std::exception_ptr error;
            if (abandon.load() || stop()) {
                outcome = ItemState::kNotStarted;
            } else {
                try {
                    work(item);
                } catch (...) {
                    error = std::current_exception();
                    outcome = ItemState::kFailed;
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                states[item] = outcome;
                errors[item] = error;
            }
            changed.notify_all();
        }
    };

    std::vector<std::unique_ptr<CWorkThread>> threads;
    // Joined on every way out, since they use what lives on this frame.
    struct CJoiner {
        std::vector<std::unique_ptr<CWorkThread>>& threads;
        std::atomic<bool>& abandon;
        ~CJoiner() {
            abandon.store(true);
            for (const std::unique_ptr<CWorkThread>& thread : threads) thread->Join();
        }
    } joiner{threads, abandon};
    threads.reserve(width);
    for (size_t i = 0; i < width; ++i) threads.push_back(std::make_unique<CWorkThread>(workLoop));

    size_t reported = 0;
    for (size_t item = 0; item < count; ++item) {
        ItemState state;
        std::exception_ptr error;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return states[item] != ItemState::kWaiting; });
            state = states[item];
            error = errors[item];
        }
        if (state == ItemState::kFailed) {
            abandon.store(true);
            std::rethrow_exception(error);
        }
        if (state == ItemState::kNotStarted || stop()) break;
        try {
            report(item);
        } catch (...) {
            abandon.store(true);
            throw;
        }
        ++reported;
    }
    abandon.store(true);
    return reported;
}
