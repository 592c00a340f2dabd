/*
 * Draws from the system-preferred generator, which needs no algorithm handle.
 */
#include "platform/SystemRandom_win.h"

#include <windows.h>
#include <bcrypt.h>

#include <climits>

bool SystemRandomBytes(void* buffer, size_t size) {
    // The cast below would shorten a larger size and leave bytes unfilled.
    if (size > ULONG_MAX) return false;
    return BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer),
                                            static_cast<ULONG>(size),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}
