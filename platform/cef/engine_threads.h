// The runtime's threads and task queues (internal to the engine).
//
// One queue per CefThreadId. TID_UI's queue is drained on the thread that
// called CefInitialize (by the message loop or by RunUntilIdle); the other
// queues each have a thread of their own while the runtime is started.
// Queues outlive every context, so a late post from any thread fails
// cleanly instead of touching freed state.
#ifndef PLATFORM_CEF_ENGINE_THREADS_H_
#define PLATFORM_CEF_ENGINE_THREADS_H_

#include <cstdint>

#include "absl/functional/any_invocable.h"
#include "absl/time/time.h"
#include "platform/cef/cef_engine_types.h"

namespace platform_cef {

using Task = absl::AnyInvocable<void() &&>;

// Opens every queue, makes the calling thread TID_UI and starts the others.
void StartThreads();
// Closes every queue (posts fail from here on), joins the threads after
// their current task, and destroys what was still queued, unrun. On TID_UI.
void StopThreads();

// False (the task destroyed unrun) when the queues are closed.
bool PostTask(CefThreadId thread_id, Task task, std::int64_t delay_ms = 0);
bool CurrentlyOn(CefThreadId thread_id);

// On TID_UI: runs UI tasks until no queue has a due task and no thread is
// running one, or until `timeout`; true when idle was reached. Off TID_UI
// false at once (an error logged the first time only).
bool RunUntilIdle(absl::Duration timeout);

// On TID_UI: runs UI tasks until QuitMessageLoop. `on_start` runs first,
// inside the loop, so a quit it asks for ends the loop before any task;
// `on_signal` runs for each termination request
// (platform/win32/termination.h), first for one that came before the loop
// while the program held them. When nothing held them they are held for
// the loop only.
void RunMessageLoop(absl::AnyInvocable<void()> on_start,
                    absl::AnyInvocable<void()> on_signal);
// On TID_UI: ends the running loop after its current task; outside a
// loop, nothing. From another thread: posted to TID_UI, so it ends the
// loop once that task runs inside it.
void QuitMessageLoop();
// Whether RunMessageLoop runs now.
bool InMessageLoop();

}  // namespace platform_cef

#endif  // PLATFORM_CEF_ENGINE_THREADS_H_
