#pragma once

namespace earsight {

// Asks the system to schedule the calling thread ahead of ordinary threads
// (round-robin real-time class, low priority), as sound servers do for the
// threads that feed them. Where the process may not (no privilege or limit), the
// thread keeps its normal scheduling; returns whether it was raised.
bool RaiseToRealtimePriority();

}  // namespace earsight
