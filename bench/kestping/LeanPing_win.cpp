// The floor for Kestping's start-up: a windowed program that sends one echo request to
// 127.0.0.1 through the system's ICMP functions and ends, linking nothing else. Exit code 0
// when the reply came. Started by bench_kestping_start beside Kestping.exe.
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const HANDLE icmp = IcmpCreateFile();
    if (icmp == INVALID_HANDLE_VALUE) return 1;
    char payload[32] = "lean";
    alignas(8) unsigned char reply[512] = {};
    const IPAddr loopback = 0x0100007F;  // 127.0.0.1 in network order, without Winsock
    const DWORD replies =
        IcmpSendEcho(icmp, loopback, payload, sizeof payload, nullptr, reply, sizeof reply, 1000);
    IcmpCloseHandle(icmp);
    return replies > 0 && reinterpret_cast<const ICMP_ECHO_REPLY*>(reply)->Status == IP_SUCCESS ? 0
                                                                                                : 1;
}
