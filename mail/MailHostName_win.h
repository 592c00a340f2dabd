#pragma once
// The name this computer gives itself in its mail, in EHLO and in the Message-ID alike.
#include <string>

// Its fully qualified DNS name (the host name and the machine's domain, as
// GetComputerNameEx(ComputerNameDnsFullyQualified) gives it) when it has one; empty for a
// computer without a domain, which then goes by its host name. Relays that check the EHLO
// name (Postfix's reject_non_fqdn_helo_hostname) refuse a name without a domain.
std::string FullyQualifiedHostName();
