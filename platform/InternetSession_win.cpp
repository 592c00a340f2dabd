#include "platform/InternetSession_win.h"

void SetInternetTimeouts(HINTERNET handle, const CInternetTimeouts& timeouts) {
    DWORD connect = timeouts.connectMs;
    DWORD send = timeouts.sendMs;
    DWORD receive = timeouts.receiveMs;
    ::InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
    ::InternetSetOptionW(handle, INTERNET_OPTION_SEND_TIMEOUT, &send, sizeof send);
    ::InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
    DWORD retries = 1;
    ::InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_RETRIES, &retries, sizeof retries);
}

CInternetHandle OpenInternetSession(const wchar_t* agent, const CInternetTimeouts& timeouts) {
    CInternetHandle session(
        ::InternetOpenW(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (session) SetInternetTimeouts(session.Get(), timeouts);
    return session;
}
