#pragma once
// The target line: one watched server as one line of code page 932 text, shown in the list
// box and stored in URL.TXT.
//   HTTP, HTTPS, TCP: kind + "　|　" + port + "ポート　|　" + address
//   PING:             "PING" + "　|　" + address
// A program that knows fewer kinds passes over the lines of the others, so one list file
// serves old and new versions alike.
#include <string>

extern const char kKindHttp[];        // "HTTP"
extern const char kKindHttps[];       // "HTTPS"
extern const char kKindPing[];        // "PING"
extern const char kKindTcp[];         // "TCP": a port that accepts a connection
extern const char kFieldSeparator[];  // "　|　": 0x81 0x40 0x7C 0x81 0x40
extern const char kPortSuffix[];      // "ポート　|　": the 11 bytes after the port text

struct TargetParts {
    std::string kind;  // empty when the line has no "|"
    std::string port;  // empty for PING lines
    std::string address;
};

// Drops everything up to and including the first "://" found after position 0, then one
// trailing "/".
std::string NormaliseTargetAddress(const std::string& text);

std::string BuildTargetLine(const std::string& kind, const std::string& port,
                            const std::string& address);

// The reading rule: every search goes character by character and stops at its first match,
// which lies in a separator, so an address may itself hold "|" or "ポ".
TargetParts SplitTargetLine(const std::string& line);
