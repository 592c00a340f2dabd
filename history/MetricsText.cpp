/*
 * Builds the metrics text for one pass, one gauge family after another. MetricsText first reduces
 * the outcomes to one per label set, then makes each label string once, and then writes a header
 * per family with its samples below it. The kept outcomes and the label strings share an index, so
 * the two lists must stay in step. No state is kept between calls and no file is touched: the text
 * goes back to the caller.
 */
#include "history/MetricsText.h"

#include <cstdio>
#include <map>
#include <tuple>

// A bare quote or line feed in a listed target would end the label value early and spoil the text.
// For example a"b\c comes out as a\"b\\c; other bytes, UTF-8 included, pass unchanged.
std::string EscapedLabelValue(const std::string& value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '"':
            escaped += "\\\"";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

namespace {

// Three decimals hold whole milliseconds: 5 ms arrives as 0.005 and is written so.
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string Number(int64_t value) { return std::to_string(value); }

struct CFamily {
    const char* name;
    // Written as it stands, so it must hold no backslash or line feed.
    const char* help;
};

const CFamily kUp{"tovrel_target_up",
                  "Whether the target answered at its last check (1) or not (0)."};
const CFamily kResponse{"tovrel_target_response_seconds",
                        "How long the answering attempt at the target took."};
const CFamily kLastCheck{"tovrel_target_last_check_timestamp_seconds",
                         "When the target was last checked, in Unix seconds."};
const CFamily kExpiry{"tovrel_target_certificate_expiry_timestamp_seconds",
                      "When the certificate an HTTPS target sent ends, in Unix seconds."};

void Head(std::string& text, const CFamily& family) {
    text += "# HELP ";
    text += family.name;
    text += ' ';
    text += family.help;
    text += "\n# TYPE ";
    text += family.name;
    text += " gauge\n";
}

}  // namespace

std::string MetricsText(const std::vector<CPassResult>& pass, const CPassEnd& end) {
    // One series per label set, the last outcome kept, in the order first listed.
    using Key = std::tuple<std::string, std::string, std::string, std::string>;
    // Maps a label set to its place in `targets`, so that a repeat replaces the pointer there. The
    // pointers lead into `pass`, which must stay unchanged until the text is built.
    std::map<Key, size_t> seen;
    std::vector<const CPassResult*> targets;
    for (const CPassResult& result : pass) {
        const Key key{result.result.kind, result.result.target, result.address, result.port};
        const auto found = seen.find(key);
        if (found == seen.end()) {
            seen.emplace(key, targets.size());
            targets.push_back(&result);
        } else {
            targets[found->second] = &result;
        }
    }
    std::vector<std::string> labels;
    size_t down = 0;
    for (const CPassResult* result : targets) {
        labels.push_back("{kind=\"" + EscapedLabelValue(result->result.kind) + "\",target=\"" +
                         EscapedLabelValue(result->result.target) + "\",address=\"" +
                         EscapedLabelValue(result->address) + "\",port=\"" +
                         EscapedLabelValue(result->port) + "\"} ");
        // Counted after the repeats are gone: a target listed twice, down and then up, adds
        // nothing.
        if (!result->result.up) ++down;
    }
    std::string text;
    Head(text, kUp);
    for (size_t i = 0; i < targets.size(); ++i)
        text += kUp.name + labels[i] + (targets[i]->result.up ? "1\n" : "0\n");
    Head(text, kResponse);
    // A target without a response time gets no sample, as a 0 would read as an instant answer.
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i]->result.ms)
            text += kResponse.name + labels[i] +
                    Number(static_cast<double>(*targets[i]->result.ms) / 1000.0) + "\n";
    Head(text, kLastCheck);
    for (size_t i = 0; i < targets.size(); ++i)
        text += kLastCheck.name + labels[i] + Number(targets[i]->result.at) + "\n";
    Head(text, kExpiry);
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i]->certificateExpiry)
            text += kExpiry.name + labels[i] + Number(*targets[i]->certificateExpiry) + "\n";
    // The cast picks the int64_t overload of Number; a size_t would be ambiguous between that and
    // double.
    text +=
        "# HELP tovrel_targets_down How many targets did not answer in the last pass.\n"
        "# TYPE tovrel_targets_down gauge\ntovrel_targets_down " +
        Number(static_cast<int64_t>(down)) + "\n";
    text +=
        "# HELP tovrel_pass_duration_seconds How long the last pass over the list took.\n"
        "# TYPE tovrel_pass_duration_seconds gauge\ntovrel_pass_duration_seconds " +
        Number(end.durationSeconds) + "\n";
    text +=
        "# HELP tovrel_pass_end_timestamp_seconds When the last pass ended, in Unix "
        "seconds.\n# TYPE tovrel_pass_end_timestamp_seconds gauge\n"
        "tovrel_pass_end_timestamp_seconds " +
        Number(end.at) + "\n";
    return text;
}
