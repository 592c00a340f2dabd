#pragma once
#include <string>

// The number at the start of a text, read the way the C library's atoi reads it: leading
// blanks, one optional sign, then digits up to the first other character; no digits gives 0.
// Unlike atoi it never overflows: values beyond int saturate.
int LeadingDecimal(const std::string& text);
