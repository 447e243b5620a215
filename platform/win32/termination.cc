#include "platform/win32/termination.h"

#include <signal.h>

#include <atomic>

namespace platform_win32 {
namespace {

// Written by the handler: lock-free, so async-signal-safe.
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Hold and Release run on the main thread; the loop may ask from another.
std::atomic<bool> g_held{false};
struct sigaction g_old_term = {};
struct sigaction g_old_int = {};

extern "C" void OnTerminationSignal(int) {
  g_requested.store(true, std::memory_order_relaxed);
}

}  // namespace

void HoldTerminationRequests() {
  if (g_held) return;
  g_requested = false;
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  // A request must not fail a blocking call elsewhere in the process.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &g_old_term);
  sigaction(SIGINT, &action, &g_old_int);
  g_held = true;
}

bool TerminationRequestsHeld() { return g_held.load(); }

void ReleaseTerminationRequests() {
  if (!g_held) return;
  sigaction(SIGTERM, &g_old_term, nullptr);
  sigaction(SIGINT, &g_old_int, nullptr);
  g_held = false;
  g_requested = false;
}

bool TakeTerminationRequest() { return g_requested.exchange(false); }

bool TerminationRequested() { return g_requested.load(); }

}  // namespace platform_win32
