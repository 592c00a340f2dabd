#pragma once
// Why a target did not answer, in the words the history keeps (UTF-8, Japanese as the
// program's other texts). Portable.
#include "notify/FailureCause.h"

#include <string>

std::string HistoryCauseWords(FailureCause cause);
