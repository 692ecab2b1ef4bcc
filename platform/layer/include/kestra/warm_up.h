// The warm-up: work done in the program's first pause (its first Sleep: the game waits a second
// before its first level) or, when no pause comes, before its first scene: what earlier runs
// used is made again (shader variants, glyphs) and the driver's first-time costs are paid, so
// that the first frames cost what any other does. All of it shares one budget; what does not
// fit is made when it is first needed, as without a warm-up.
#pragma once

#include <chrono>
#include <functional>

namespace kestra::warmup {

using Clock = std::chrono::steady_clock;

// Everything together stays within about this much of the program's one-second pause.
constexpr std::chrono::milliseconds kBudget{600};

// One piece of work; it stops making things once the deadline has passed.
using Work = std::function<void(Clock::time_point deadline)>;

// Adds work, after the work added before it or (first) before all of it. owner (may be null)
// can take its work back with remove() before it runs.
void add(const void* owner, Work work, bool first = false);
void remove(const void* owner);

// Runs all the work added so far, once each and in order, under one deadline of kBudget from
// now. Work added from then on waits for the next run.
void run();

}  // namespace kestra::warmup
