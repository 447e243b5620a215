// The request to end the process that comes from outside it: on Windows the
// end of the session or the close of its console, here SIGTERM or SIGINT.
//
// Until requests are held, both signals keep their default action and end
// the process wherever it is. HoldTerminationRequests installs a handler
// that only records the request; the main() of platform_win32_main holds
// them before it calls wWinMain, so a Windows-shaped program is never ended
// half-started, and the embedded runtime's message loop (platform/cef)
// takes the request: one that came before the loop ends it as soon as it
// starts. A program with a main() of its own (a test) has requests held
// only while a message loop runs.
//
// Hold and Release are called by one thread at a time (the entry's, then
// the runtime's UI thread); Take and TerminationRequested may be called from
// any thread. The handler
// only sets a lock-free flag, so a request may arrive on any thread.
#ifndef PLATFORM_WIN32_TERMINATION_H_
#define PLATFORM_WIN32_TERMINATION_H_

namespace platform_win32 {

// From now on SIGTERM and SIGINT record a request instead of ending the
// process. Nothing when they are held already.
void HoldTerminationRequests();

// Whether requests are held (and not released since).
bool TerminationRequestsHeld();

// Gives SIGTERM and SIGINT back the actions they had before
// HoldTerminationRequests, and forgets a request not taken. Nothing when
// they are not held.
void ReleaseTerminationRequests();

// Whether a request came since the last take (or since they were held);
// takes it.
bool TakeTerminationRequest();

// Whether a request came and waits to be taken; leaves it for the taker.
// A long wait before the loop runs (a browser that is slow to start) asks
// this between its slices, so that a request ends the wait, not only the
// loop.
bool TerminationRequested();

}  // namespace platform_win32

#endif  // PLATFORM_WIN32_TERMINATION_H_
