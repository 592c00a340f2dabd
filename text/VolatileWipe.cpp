// The native build's wipe; the Windows build has SecureWipe_win.cpp instead.
#include "text/SecureWipe.h"

void WipeBytes(void* bytes, size_t size) {
    if (bytes == nullptr) return;
    volatile unsigned char* byte = static_cast<volatile unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) byte[i] = 0;
}
