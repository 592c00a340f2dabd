/*
 * Forwards the wipe to the platform's SecureWipe, pointer and size unchanged.
 */
#include "text/SecureWipe.h"

#include "platform/SecureWipe_win.h"

void WipeBytes(void* bytes, size_t size) { SecureWipe(bytes, size); }
