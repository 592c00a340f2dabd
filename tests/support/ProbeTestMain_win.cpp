// main() of a test program that probes. The probe starts copies of the running program as its
// helpers, so a test program must turn into a helper first thing, as Tovrel.exe does; it
// stands in for GoogleTest's own main(), which the linker then leaves out.
#include "probe/ProbeHelper_win.h"

#include <gtest/gtest.h>

#include <optional>

int main(int argc, char** argv) {
    if (const std::optional<int> helperExit = RunAsProbeHelper()) return *helperExit;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
