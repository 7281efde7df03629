// For tests only: a way to make the system's refusal to start a thread happen on demand, and
// a look at the workers running.
#pragma once

#include <cstddef>

#include "count_ahead.h"

// While `refuse` holds, every worker that counting ahead would start fails to start, as when the
// system is at its limit on processes.
void refuse_worker_starts_for_testing(bool refuse);

// How many workers are running now.
std::size_t workers_running_for_testing(const CountAhead& ahead);

// As many entries in flight from now on as once the oldest has kept the giving thread waiting.
void widen_in_flight_for_testing(CountAhead& ahead);
