#pragma once
// The check of every target at once, on the user-interface thread (button "チェック"):
// one attempt per HTTP, HTTPS or TCP target, each outcome in its own message box, a failure
// also mailed; PING targets go to Kestping.exe in its manual mode. No log line, and no
// certificate warning: that is the periodic worker's, once a day.
#include <string>

class IMonitorHost;

// The target line followed by "のサーバーへの接続は、成功しました。": for HTTP, HTTPS and TCP
// kind + "　|　" + port + "ポート　|　" + address + ..., for PING "PING　|　" + address + ...
std::string ManualSuccessMessage(const std::string& kind, const std::string& port,
                                 const std::string& address);
// "(" + port + "ポート)" + address + "のアドレスのサーバーは、落ちている可能性があります。"
std::string ManualFailureMessage(const std::string& port, const std::string& address);

// Any error ends the check silently; the targets after it are not examined.
void RunManualCheck(IMonitorHost& host);
