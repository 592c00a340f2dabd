#pragma once
// The last pass in the Prometheus text exposition format, for the Windows exporter's textfile
// collector: per target its state, response time, last check and (HTTPS) certificate end, with
// the labels kind, target (the line as listed), address and port; and the pass's count of
// targets down, its duration and its end. Portable.
#include "history/PassResult.h"

#include <string>
#include <vector>

// A label value as the format writes it: backslash, double quote and line feed escaped.
std::string EscapedLabelValue(const std::string& value);

// The whole file, ending with a line feed. A target listed twice is written once (its last
// outcome), as a scrape refuses a series twice.
std::string MetricsText(const std::vector<CPassResult>& pass, const CPassEnd& end);
