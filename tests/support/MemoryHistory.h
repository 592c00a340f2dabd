#pragma once
// Kept results in memory, for the tests and benchmarks of what reads the history (the status
// window, the CSV): the reader's rules worked out over a plain list, added to oldest first.
#include "history/HistoryReader.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

class CMemoryHistory final : public IHistoryReader {
public:
    void Add(CHistoryResult result) {
        // Oldest first; results of one moment in the order they came.
        auto at = std::upper_bound(
            m_results.begin(), m_results.end(), result.at,
            [](int64_t moment, const CHistoryResult& kept) { return moment < kept.at; });
        m_results.insert(at, std::move(result));
    }
    void Add(int64_t at, const std::string& target, bool up, std::optional<int64_t> ms = {},
             std::optional<std::string> cause = {}, const std::string& kind = "HTTP") {
        CHistoryResult result;
        result.at = at;
        result.target = target;
        result.kind = kind;
        result.up = up;
        result.ms = up ? ms : std::nullopt;
        result.cause = up ? std::nullopt : (cause ? cause : std::optional<std::string>("応答なし"));
        Add(std::move(result));
    }
    size_t Size() const { return m_results.size(); }

    std::vector<CTargetStatus> Statuses(int64_t now) override {
        std::vector<CTargetStatus> statuses;
        std::map<std::string, size_t> index;
        for (const CHistoryResult& result : m_results) {
            if (result.at > now) break;
            auto found = index.find(result.target);
            if (found == index.end()) {
                found = index.emplace(result.target, statuses.size()).first;
                CTargetStatus status;
                status.target = result.target;
                status.up = !result.up;  // so that the first result starts a state
                statuses.push_back(status);
            }
            CTargetStatus& status = statuses[found->second];
            if (status.up != result.up || status.lastCheck == 0) status.since = result.at;
            status.up = result.up;
            status.kind = result.kind;
            status.lastCheck = result.at;
            status.lastMs = result.ms;
        }
        for (CTargetStatus& status : statuses) {
            status.uptime24h = Uptime(status.target, now - 86400, now);
            status.uptime7d = Uptime(status.target, now - 7 * 86400, now);
            status.uptime30d = Uptime(status.target, now - 30 * 86400, now);
        }
        return statuses;
    }

    std::vector<CHistoryResult> Results(const std::string& target, int64_t from,
                                        int64_t to) override {
        std::vector<CHistoryResult> results;
        for (const CHistoryResult& result : m_results)
            if (result.target == target && result.at >= from && result.at < to)
                results.push_back(result);
        return results;
    }

    void ForEachResult(const std::vector<std::string>& targets, int64_t from, int64_t to,
                       const std::function<void(const CHistoryResult&)>& take) override {
        const std::set<std::string> wanted(targets.begin(), targets.end());
        for (const CHistoryResult& result : m_results)
            if (result.at >= from && result.at < to &&
                (wanted.empty() || wanted.count(result.target) != 0))
                take(result);
    }

    std::vector<COutage> Outages(const std::string& target, int64_t from, int64_t to) override {
        std::vector<COutage> all;
        for (const CHistoryResult& result : m_results) {
            if (result.target != target) continue;
            const bool open = !all.empty() && !all.back().to;
            if (!result.up && !open) {
                COutage outage;
                outage.from = result.at;
                outage.cause = result.cause.value_or("");
                all.push_back(outage);
            } else if (result.up && open) {
                all.back().to = result.at;
            }
        }
        std::vector<COutage> overlapping;
        for (const COutage& outage : all)
            if (outage.from < to && (!outage.to || *outage.to > from))
                overlapping.push_back(outage);
        return overlapping;
    }

private:
    std::optional<double> Uptime(const std::string& target, int64_t from, int64_t to) const {
        size_t up = 0, all = 0;
        for (const CHistoryResult& result : m_results)
            if (result.target == target && result.at > from && result.at <= to) {
                ++all;
                if (result.up) ++up;
            }
        if (all == 0) return std::nullopt;
        return static_cast<double>(up) / static_cast<double>(all);
    }

    std::vector<CHistoryResult> m_results;
};
