// The checks on the main dialog's fields: the add's refusals, the preset port, the interval
// lists' selection.
#include "app/ListEditing.h"
#include "monitor/TargetLine.h"
#include "text/DecimalText.h"
#include "tests/fuzz/targets/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string address = input.ConsumeRandomLengthString(128);
    const std::string port = input.ConsumeRandomLengthString(32);
    const std::string kinds[] = {"HTTP", "HTTPS", "PING",
                                 "TCP",  "",      input.ConsumeRandomLengthString(16)};
    const std::string kind = kinds[input.ConsumeIntegralInRange<int>(0, 5)];
    const std::string hours = input.ConsumeRandomLengthString(24);
    const std::string minutes = input.ConsumeRemainingBytesAsString();

    // The first field that fails decides, in the order address, kind, port; then, for TCP, the
    // port's digits and bounds and the stored address's host.
    const TargetInputProblem problem = CheckTargetInput(address, kind, port);
    const bool tcp = kind == "TCP";
    const bool needsPort = kind == "HTTP" || kind == "HTTPS" || tcp;
    const bool digits = !port.empty() && port.find_first_not_of("0123456789") == std::string::npos;
    const bool goodPort = digits && port.size() <= 5 && std::atol(port.c_str()) >= 1 &&
                          std::atol(port.c_str()) <= 65535;
    const std::string stored = NormaliseTargetAddress(address);
    TargetInputProblem expected = TargetInputProblem::None;
    if (address.empty())
        expected = TargetInputProblem::NoAddress;
    else if (kind.empty())
        expected = TargetInputProblem::NoKind;
    else if (needsPort && port.empty())
        expected = TargetInputProblem::NoPort;
    else if (needsPort && !goodPort)
        expected = TargetInputProblem::BadPort;
    else if (tcp && stored.empty())
        expected = TargetInputProblem::NoAddress;
    else if (tcp && stored.find('/') != std::string::npos)
        expected = TargetInputProblem::TcpPath;
    FUZZ_CHECK(problem == expected);
    FUZZ_CHECK(TargetInputMessage(problem).empty() == (problem == TargetInputProblem::None));

    const std::string preset = DefaultPortForKind(kind);
    FUZZ_CHECK(preset == (tcp ? "" : kind == "HTTPS" ? "443" : "80"));

    // A selection is the item whose text is the stored number, or none when there is none.
    const int hourNumber = LeadingDecimal(hours);
    const int hour = HourSelectionIndex(hours);
    FUZZ_CHECK(hour == (hourNumber >= 0 && hourNumber < kHourItemCount ? hourNumber : -1));
    if (hour >= 0) FUZZ_CHECK(HourItemText(hour) == std::to_string(hourNumber));
    const int minuteNumber = LeadingDecimal(minutes);
    const int minute = MinuteSelectionIndex(minutes);
    FUZZ_CHECK(minute ==
               (minuteNumber >= 1 && minuteNumber <= kMinuteItemCount ? minuteNumber - 1 : -1));
    if (minute >= 0) FUZZ_CHECK(MinuteItemText(minute) == std::to_string(minuteNumber));
    return 0;
}
