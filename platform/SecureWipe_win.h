#pragma once
// The one wipe for secrets on Windows: passwords, their Base64 forms, the lines and buffers
// that carried them. SecureZeroMemory is never left out by the compiler, as a plain memset
// before the memory goes back may be. Portable code reaches it through text/SecureWipe.h.
#include <windows.h>

#include <cstddef>

inline void SecureWipe(void* bytes, size_t size) {
    if (bytes != nullptr && size != 0) ::SecureZeroMemory(bytes, size);
}
