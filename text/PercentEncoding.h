#pragma once
// Percent-encoding of URIs (RFC 3986) and the form fields of application/x-www-form-urlencoded
// text, as addresses and request bodies carry them.
#include <cstddef>
#include <map>
#include <string>

// Every byte but ALPHA / DIGIT / "-" / "." / "_" / "~" as %XX (capital hex).
std::string PercentEncode(const std::string& text);
// The same appended to `out`, and the size it takes there: a caller that reserves the whole
// of what it writes first leaves no growing copy of a secret behind.
void AppendPercentEncoded(std::string& out, const std::string& text);
size_t PercentEncodedSize(const std::string& text);
// The reverse, with "+" as a blank (form encoding); false for a broken %XX.
bool PercentDecode(const std::string& text, std::string& decoded);
// "a=1&b=2" into names and values, each decoded; false for a broken escape or a name given
// twice (which of the two would count is anybody's guess). What it takes apart may hold a
// secret (a sign-in's code): every piece of its own is wiped.
bool ParseFormFields(const std::string& text, std::map<std::string, std::string>& fields);
