#pragma once
// Work on many items at once, its outcomes taken in the items' order: the unattended pass probes
// a bounded number of targets at the same time and reports each target, on the calling thread,
// as soon as it and every target before it are done.
#include <cstddef>
#include <functional>

// Runs work(i) for every i below `count` on up to `width` threads of its own (width 0 counts as
// 1), and report(i) on the calling thread for i = 0, 1, ... in order, each once work(i) has
// returned. Once stop() is true no further work(i) starts and no further report(i) is made.
// An exception from work(i) or report(i) ends the run: the threads are joined, then it passes to
// the caller. Returns the number of reports made.
size_t RunInOrder(size_t count, size_t width, const std::function<void(size_t)>& work,
                  const std::function<void(size_t)>& report, const std::function<bool()>& stop);
