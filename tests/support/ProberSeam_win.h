#pragma once
// The tests' view of a prober's helpers: nothing of the probes may be left running but the
// helpers it keeps for its next probes. The program itself never asks.
#include "probe/HttpProber_win.h"

#include <vector>

class CProberSeam {
public:
    // Process ids of the helpers `prober` keeps for its probes.
    static std::vector<DWORD> HelperProcessIds(const CHttpProber& prober) {
        return prober.HelperProcessIds();
    }
};

inline std::vector<DWORD> KeptHelpers(const CHttpProber& prober) {
    return CProberSeam::HelperProcessIds(prober);
}
