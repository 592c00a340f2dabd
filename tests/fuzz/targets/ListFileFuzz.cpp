// The list file's bytes: split and joined again, and read piece by piece within bounds.
#include "monitor/TargetFile.h"
#include "tests/fuzz/targets/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What a reader within the bounds must give, from the unbounded rule: the lines of the
// first maxBytes bytes, less a last one that the byte bound cut, at most maxLines of them.
TargetFileRead Expected(const std::string& content, size_t maxBytes, size_t maxLines) {
    const bool cut = content.size() > maxBytes;
    const std::string seen = content.substr(0, std::min(content.size(), maxBytes));
    TargetFileRead read;
    read.lines = SplitTargetFileContent(seen);
    if (cut && !seen.empty() && seen.back() != '\n') read.lines.pop_back();
    bool over = cut;
    if (read.lines.size() > maxLines) {
        read.lines.resize(maxLines);
        over = true;
    }
    read.state = over ? TargetFileState::TooLarge : TargetFileState::Whole;
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const size_t maxBytes = input.ConsumeIntegralInRange<size_t>(0, 4096);
    const size_t maxLines = input.ConsumeIntegralInRange<size_t>(0, 64);
    std::vector<size_t> pieces;
    for (int i = 0; i < 8; ++i) pieces.push_back(input.ConsumeIntegralInRange<size_t>(1, 300));
    const std::string content = input.ConsumeRemainingBytesAsString();

    // Joining what was split and splitting again changes nothing: a list the program wrote
    // back reads as the list it read.
    const std::vector<std::string> lines = SplitTargetFileContent(content);
    for (const std::string& line : lines) FUZZ_CHECK(line.find('\n') == std::string::npos);
    const std::string joined = JoinTargetFileContent(lines);
    FUZZ_CHECK(SplitTargetFileContent(joined) == lines);
    FUZZ_CHECK(joined.size() >= content.size());

    // The bounded reader, fed in pieces of any size, gives what the rule says.
    CTargetFileParser parser(maxBytes, maxLines);
    size_t at = 0;
    for (size_t i = 0; at < content.size(); ++i) {
        const size_t piece = std::min(content.size() - at, pieces[i % pieces.size()]);
        if (!parser.Feed(content.data() + at, piece)) break;
        at += piece;
    }
    const TargetFileRead read = parser.Finish();
    const TargetFileRead expected = Expected(content, maxBytes, maxLines);
    FUZZ_CHECK(read.state == expected.state);
    FUZZ_CHECK(read.lines == expected.lines);

    // Whatever fits the bounds once written reads back whole, and only that.
    const bool fits = TargetLinesFit(lines, maxBytes, maxLines);
    FUZZ_CHECK(fits == (joined.size() <= maxBytes && lines.size() <= maxLines));
    CTargetFileParser again(maxBytes, maxLines);
    again.Feed(joined.data(), joined.size());
    const TargetFileRead reread = again.Finish();
    FUZZ_CHECK((reread.state == TargetFileState::Whole) == fits);
    if (fits) FUZZ_CHECK(reread.lines == lines);
    return 0;
}
