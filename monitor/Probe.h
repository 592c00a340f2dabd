#pragma once
// Checking one HTTP or HTTPS target through WinINet.
#include <string>

// 1 when the server sent any response (404 and 500 included), 0 when it did not answer in
// time, refused, could not be resolved, or its certificate was rejected. Throws
// std::runtime_error when no HTTP session can be opened at all. Safe from several threads.
int ProbeHttpServer(std::string address, std::string port, std::string kind);
