#pragma once
// Random bytes from the system's generator for cryptography (BCryptGenRandom).
#include <cstddef>

// Fills `size` bytes at `buffer`; false when the system could not.
bool SystemRandomBytes(void* buffer, size_t size);
