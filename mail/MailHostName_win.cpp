#include "mail/MailHostName_win.h"

#include <windows.h>

std::string FullyQualifiedHostName() {
    char name[256] = {};
    DWORD size = sizeof name;
    if (!::GetComputerNameExA(ComputerNameDnsFullyQualified, name, &size)) return std::string();
    const std::string full(name, size);
    // Without a domain the call gives the bare host name: no dot, or none between two labels.
    const size_t dot = full.find('.');
    if (dot == std::string::npos || dot == 0 || full.back() == '.') return std::string();
    return full;
}
