#pragma once
// The check of every target at once, on the user-interface thread (button "チェック"):
// one attempt per HTTP, HTTPS or TCP target, each outcome in its own message box, a failure
// also mailed, all through the host's notifier; PING targets go to Kestping.exe in its manual
// mode. No log line, and no certificate warning: that is the periodic worker's, once a day.
class IMonitorHost;

// Any error ends the check silently; the targets after it are not examined.
void RunManualCheck(IMonitorHost& host);
