// The status window's speed with a year of results of 200 targets every 15 minutes
// (7,008,000 results):
//   open   from Open() to the window drawn whole (list of 200, first target's graph and
//          outages), over a reader that makes the requested results as it is asked, so that
//          what is timed is the window's own work on them (the store's queries come on top)
//   csv    the year's CSV for all targets written to a sink that keeps nothing: rows a
//          second (the store's reading comes on top; Excel opens a month of it)
//   graph  one drawing of a target's response-time graph into an off-screen device context
//          of the window's size and of 1600 × 600: 24 hours, and 7 days of results every
//          minute (10,080) with down periods
// Medians and worst of the rounds, in milliseconds. Bounds: open 1,000 ms, graph 200 ms.
//
// Usage: bench_status [rounds]   (default 9)
#include "app/StatusDlg_win.h"
#include "app/StatusRes.h"
#include "tests/support/StatusDlgSeam_win.h"
#include "framework/Gdi_win.h"
#include "history/ResultsCsv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kTargets = 200;
constexpr int64_t kStep = 900;
constexpr int64_t kYear = 365 * 86400;

// Results every `step` seconds over the last year for each target, made when asked: down for
// three results in every 500 (at a different place per target), answering in 20 to 99 ms.
class CGeneratedHistory final : public IHistoryReader {
public:
    CGeneratedHistory(int64_t now, int64_t step) : m_now(now), m_step(step) {
        for (int i = 0; i < kTargets; ++i) {
            char name[96];
            std::snprintf(name, sizeof name, u8"HTTP　|　80ポート　|　host%03d.example.test", i);
            m_targets.push_back(name);
        }
    }
    uint64_t Rows() const { return static_cast<uint64_t>(kYear / m_step) * kTargets; }

    std::vector<CTargetStatus> Statuses(int64_t now) override {
        std::vector<CTargetStatus> statuses;
        for (int i = 0; i < kTargets; ++i) {
            CTargetStatus status;
            status.target = m_targets[i];
            status.kind = "HTTP";
            const int64_t last = Index(now - 1);
            const CHistoryResult newest = Make(i, last);
            status.up = newest.up;
            status.lastCheck = newest.at;
            status.lastMs = newest.ms;
            int64_t k = last;
            while (k > 0 && Make(i, k - 1).up == newest.up) --k;
            status.since = At(k);
            status.uptime24h = Uptime(i, now - 86400, now);
            status.uptime7d = Uptime(i, now - 7 * 86400, now);
            status.uptime30d = Uptime(i, now - 30 * 86400, now);
            statuses.push_back(status);
        }
        return statuses;
    }
    std::vector<CHistoryResult> Results(const std::string& target, int64_t from,
                                        int64_t to) override {
        std::vector<CHistoryResult> results;
        const int i = TargetIndex(target);
        for (int64_t k = std::max<int64_t>(0, Index(from)); At(k) < to && k <= Index(m_now); ++k)
            if (At(k) >= from) results.push_back(Make(i, k));
        return results;
    }
    void ForEachResult(const std::vector<std::string>& targets, int64_t from, int64_t to,
                       const std::function<void(const CHistoryResult&)>& take) override {
        // Oldest first across the targets, one moment at a time.
        for (int64_t k = std::max<int64_t>(0, Index(from)); At(k) < to && k <= Index(m_now); ++k)
            for (int i = 0; i < kTargets; ++i)
                if (targets.empty() ||
                    std::find(targets.begin(), targets.end(), m_targets[i]) != targets.end())
                    take(Make(i, k));
    }
    std::vector<COutage> Outages(const std::string& target, int64_t from, int64_t to) override {
        std::vector<COutage> outages;
        const int i = TargetIndex(target);
        bool open = false;
        for (int64_t k = std::max<int64_t>(0, Index(from)); At(k) < to && k <= Index(m_now); ++k) {
            const CHistoryResult result = Make(i, k);
            if (!result.up && !open) {
                outages.push_back({result.at, std::nullopt, u8"応答なし"});
                open = true;
            } else if (result.up && open) {
                outages.back().to = result.at;
                open = false;
            }
        }
        return outages;
    }

private:
    int64_t Start() const { return m_now - kYear; }
    int64_t At(int64_t k) const { return Start() + k * m_step; }
    int64_t Index(int64_t at) const { return (at - Start()) / m_step; }
    int TargetIndex(const std::string& target) const {
        return static_cast<int>(std::find(m_targets.begin(), m_targets.end(), target) -
                                m_targets.begin());
    }
    CHistoryResult Make(int i, int64_t k) const {
        CHistoryResult result;
        result.at = At(k);
        result.target = m_targets[static_cast<size_t>(i) % m_targets.size()];
        result.kind = "HTTP";
        result.up = (k + i * 37) % 500 >= 3;
        if (result.up)
            result.ms = 20 + (k * 7 + i) % 80;
        else
            result.cause = u8"応答なし";
        return result;
    }
    std::optional<double> Uptime(int i, int64_t from, int64_t to) const {
        int64_t up = 0, all = 0;
        for (int64_t k = std::max<int64_t>(0, Index(from) + 1); k <= Index(to - 1); ++k) {
            ++all;
            if (Make(i, k).up) ++up;
        }
        if (all == 0) return std::nullopt;
        return static_cast<double>(up) / static_cast<double>(all);
    }

    const int64_t m_now;
    const int64_t m_step;
    std::vector<std::string> m_targets;
};

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 /
           static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Tick() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

struct CSpread {
    double median, worst;
};
CSpread Spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

CSpread TimeGraph(IHistoryReader& history, const std::string& target, int64_t now, GraphSpan span,
                  int width, int height, int rounds, size_t* results) {
    HDC screen = GetDC(nullptr);
    CMemoryDC memory(screen);
    CGdiObject bitmap(CreateCompatibleBitmap(screen, width, height));
    ReleaseDC(nullptr, screen);
    CSelectObject selected(memory.Get(), bitmap.Get());
    const RECT area{0, 0, width, height};
    const int64_t to = now + 1, from = to - GraphSpanSeconds(span);
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const LARGE_INTEGER start = Tick();
        // What the window does for a selection: read the span, then draw it.
        const std::vector<CHistoryResult> kept = history.Results(target, from, to);
        const std::vector<COutage> outages = history.Outages(target, from, to);
        CStatusDlg::DrawGraph(memory.Get(), area,
                              static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), kept, outages,
                              from, to, span);
        GdiFlush();
        times.push_back(Milliseconds(start, Tick()));
        *results = kept.size();
    }
    return Spread(times);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    auto year = std::make_shared<CGeneratedHistory>(now, kStep);
    std::printf("bench_status: %d targets, a year every 15 minutes: %llu results\n", kTargets,
                static_cast<unsigned long long>(year->Rows()));

    std::vector<double> opens;
    RECT graphArea{};
    for (int round = 0; round < rounds; ++round) {
        CStatusDlg dialog(year);
        CStatusDlgSeam::SetClockFunction(dialog, [now] { return now; });
        const LARGE_INTEGER start = Tick();
        if (!dialog.Open(false)) {
            std::printf("bench_status: the window did not open\n");
            return 3;
        }
        UpdateWindow(dialog.GetSafeHwnd());
        RedrawWindow(dialog.GetSafeHwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
        opens.push_back(Milliseconds(start, Tick()));
        GetClientRect(GetDlgItem(dialog.GetSafeHwnd(), IDC_STATUS_GRAPH), &graphArea);
        dialog.Close();
        Pump();
    }
    const CSpread open = Spread(opens);
    std::printf("open   median %.1f ms, worst %.1f ms (bound 1000)\n", open.median, open.worst);

    const std::string target = year->Statuses(now).front().target;
    const int windowWidth = std::max<int>(graphArea.right, 200);
    const int windowHeight = std::max<int>(graphArea.bottom, 100);
    size_t results = 0;
    CSpread day =
        TimeGraph(*year, target, now, GraphSpan::kDay, windowWidth, windowHeight, rounds, &results);
    std::printf("graph  24 h, %zu results, %d x %d: median %.1f ms, worst %.1f ms (bound 200)\n",
                results, windowWidth, windowHeight, day.median, day.worst);
    CGeneratedHistory minutes(now, 60);
    for (const auto& size :
         {std::make_pair(windowWidth, windowHeight), std::make_pair(1600, 600)}) {
        CSpread week = TimeGraph(minutes, target, now, GraphSpan::kWeek, size.first, size.second,
                                 rounds, &results);
        std::printf("graph  7 d, %zu results, %d x %d: median %.1f ms, worst %.1f ms (bound 200)\n",
                    results, size.first, size.second, week.median, week.worst);
        day.worst = std::max(day.worst, week.worst);
    }
    {
        uint64_t bytes = 0;
        CLocalTimeCache localTime(LocalOffsetSeconds);  // as the window converts the rows
        const LARGE_INTEGER start = Tick();
        const CCsvExport done =
            WriteResultsCsv(*year, {}, now - kYear, now + 1, std::ref(localTime),
                            [&bytes](const char*, size_t size) {
                                bytes += size;
                                return true;
                            });
        const double seconds = Milliseconds(start, Tick()) / 1000.0;
        std::printf("csv    %llu rows, %.0f MB in %.1f s: %.0f rows a second\n",
                    static_cast<unsigned long long>(done.rows), static_cast<double>(bytes) / 1e6,
                    seconds, static_cast<double>(done.rows) / seconds);
    }
    return open.worst <= 1000 && day.worst <= 200 ? 0 : 1;
}
