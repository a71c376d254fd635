#pragma once
// Process-wide signal set-up for long-running event-loop programs.

namespace platform {

// Writes to a closed socket or pipe then fail with an error instead of ending the process.
void ignoreBrokenPipe();

// From now on SIGINT, SIGTERM and SIGHUP do not end the process; instead the returned
// descriptor becomes readable (and stays so), so that a poll loop can shut down in order.
// Returns -1 when it cannot be set up. Call once.
int terminationFd();

// The signal that was caught after terminationFd(), or 0.
int caughtTerminationSignal();

// SIGINT, SIGTERM and SIGHUP end the process again (for the last steps of a shut-down
// that a signal started: a second signal must still be able to end a hung one).
void restoreDefaultTermination();

}  // namespace platform
