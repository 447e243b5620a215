// Tasks on the runtime's threads. TID_UI is the thread that called
// CefInitialize (it runs tasks inside CefRunMessageLoop); the other ids are
// threads of the runtime's own, started by CefInitialize and joined by
// CefShutdown. Tasks posted to one thread from one thread run in posting
// order; a delayed task runs no earlier than its delay. Posting fails
// (false, the task is destroyed unrun) when the runtime is not initialized.
// Tasks still queued at CefShutdown are destroyed unrun. All calls are
// thread-safe.
#ifndef PLATFORM_CEF_CEF_TASK_H_
#define PLATFORM_CEF_CEF_TASK_H_

#include <cstdint>

#include "absl/functional/any_invocable.h"
#include "platform/cef/cef_base.h"
#include "platform/cef/cef_engine_types.h"

class CefTask : public virtual CefBaseRefCounted {
 public:
  virtual void Execute() = 0;
};

bool CefCurrentlyOn(CefThreadId thread_id);
bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task);
bool CefPostTask(CefThreadId thread_id, absl::AnyInvocable<void() &&> task);
bool CefPostDelayedTask(CefThreadId thread_id, CefRefPtr<CefTask> task,
                        std::int64_t delay_ms);
bool CefPostDelayedTask(CefThreadId thread_id,
                        absl::AnyInvocable<void() &&> task,
                        std::int64_t delay_ms);

#endif  // PLATFORM_CEF_CEF_TASK_H_
