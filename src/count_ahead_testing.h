// For tests only: a way to make the system's refusal to start a thread happen on demand.
#pragma once

// While `refuse` holds, every worker that counting ahead would start fails to start, as when the
// system is at its limit on processes.
void refuse_worker_starts_for_testing(bool refuse);
