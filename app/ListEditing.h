#pragma once
// The main dialog's list and interval logic that needs no window: the interval label, which
// item each interval list selects, the order of the add checks and the port a kind presets.
#include "monitor/TargetFile.h"

#include <string>

// "現在の監視間隔は、" + hours + "時間" + minutes + "分", the texts as they are.
std::string FormatIntervalLabel(const std::string& hours, const std::string& minutes);

constexpr int kHourItemCount = 24;    // "0" .. "23"
constexpr int kMinuteItemCount = 58;  // "1" .. "58"

// The items of the hour and minute lists, index order.
std::string HourItemText(int index);
std::string MinuteItemText(int index);

// The list index a stored text selects, or -1 when the number falls outside the list.
int HourSelectionIndex(const std::string& hours);
int MinuteSelectionIndex(const std::string& minutes);

// What an add is refused for, in the order the fields are tested. A TCP target then needs a
// port of 1 to 65535 in digits, and an address that, as stored, names a host and no path.
enum class TargetInputProblem { None, NoAddress, NoKind, NoPort, BadTcpPort, TcpPath };
TargetInputProblem CheckTargetInput(const std::string& address, const std::string& kind,
                                    const std::string& port);
// The message shown for a refusal; empty for None.
std::string TargetInputMessage(TargetInputProblem problem);

// The port a kind presets in the port field: "443" for HTTPS, nothing for TCP, "80" for the
// others.
std::string DefaultPortForKind(const std::string& kind);

// Why the list file was not read whole, shown once it is loaded; empty for a whole list.
std::string TargetFileProblemMessage(TargetFileState state);
// An add that would take the list past the bounds of what is read back whole.
std::string TargetListFullMessage();

extern const char kListNotWholeMessage[];       // add or delete while the list is not whole
extern const char kNothingSelectedMessage[];    // delete without a selection
extern const char kIntervalStoredMessage[];     // after a new interval, before the program ends
extern const char kUnsupportedSystemMessage[];  // no shared application data folder
