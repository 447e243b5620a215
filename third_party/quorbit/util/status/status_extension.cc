/*
 * Implements the hidden-payload layer over absl::Status. Source locations are kept as a growing
 * byte payload under one private type URL, and the captured stack is kept as raw return addresses
 * under another. IsHiddenStatusPayload lets the visiting and printing functions skip both. Writers
 * replace the whole payload on each call, and readers decode only as far as the bytes are
 * well-formed. Two process-wide atomics hold the shared state: the stack-trace switch, read by
 * MakeStatus for each error it builds, and the payload printer, which is installed at most once.
 */
#include "third_party/quorbit/util/status/status_extension.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "absl/base/attributes.h"
#include "absl/base/thread_annotations.h"
#include "absl/container/node_hash_set.h"
#include "absl/status/status_payload_printer.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "third_party/quorbit/base/examine_stack.h"
#include "third_party/quorbit/util/coding/coder.h"

namespace util {
namespace {

// Read with relaxed ordering by SaveStackTraceEnabled; the flag publishes no other data, so no
// ordering with other memory is needed.
std::atomic<bool> save_stack_trace{false};
// Null until the first successful SetStatusPayloadPrinter; it cannot change after that, because
// the exchange there succeeds only from null.
std::atomic<StatusPayloadPrinter> payload_printer{nullptr};

// The locations payload is a sequence of (line varint, name length varint,
// name bytes). Names are copied into the payload rather than stored as
// pointers, so a payload never holds an address to follow; reading interns
// them so the returned pointers live as long as the process.
class FileNameInterner {
 public:
  // Returns the stored copy of `name`: an equal name already in the set yields the existing
  // element, so repeated reads of the same payload give identical pointers.
  const char* Intern(absl::string_view name) {
    absl::MutexLock lock(&mutex_);
    return names_.emplace(name).first->c_str();
  }

 private:
  absl::Mutex mutex_;
  // A node-based set keeps each string at a fixed address across rehashing, so c_str() pointers
  // already handed out stay valid as the set grows.
  absl::node_hash_set<std::string> names_ ABSL_GUARDED_BY(mutex_);
};

FileNameInterner& Interner() {
  // Allocated once and never deleted, so interned names stay valid even while other statics are
  // being destroyed at exit.
  static auto* interner = new FileNameInterner;
  return *interner;
}

void AppendLocation(std::string* out, SourceLocation location) {
  size_t name_length = std::strlen(location.file_name());
  // Room for both varints; each fits in Varint::kMax64 bytes.
  char varints[2 * Varint::kMax64];
  char* end = Varint::Write32(varints, location.line());
  end = Varint::Write64(end, name_length);
  out->append(varints, end);
  out->append(location.file_name(), name_length);
}

// Captures the stack of whoever asked for the status, leaving out this
// function and the status-making function that called it.
ABSL_ATTRIBUTE_NOINLINE void CaptureStackTrace(absl::Status* status) {
  void* frames[kMaxStatusStackFrames];
  // The skip count of 2 drops the two frames named above; both functions are marked noinline so
  // those frames exist.
  int count = base::CaptureStackFrames(frames, kMaxStatusStackFrames, 2);
  SetStatusStackTrace(status, absl::MakeConstSpan(frames, count));
}

}  // namespace

bool IsHiddenStatusPayload(absl::string_view type_url) {
  return type_url == kStackTracePayloadUrl ||
         type_url == kSourceLocationsPayloadUrl;
}

ABSL_ATTRIBUTE_NOINLINE absl::Status MakeStatus(absl::StatusCode code,
                                                absl::string_view message,
                                                SourceLocation location) {
  absl::Status status(code, message);
  // A Status built with kOk is plain OK and drops its message. OK results therefore carry no
  // locations or trace and compare equal to absl::OkStatus().
  if (status.ok()) return status;
  AddSourceLocation(&status, location);
  // Runs after the location is attached, and only while the process-wide switch is on.
  if (SaveStackTraceEnabled()) CaptureStackTrace(&status);
  return status;
}

void AddSourceLocation(absl::Status* status, SourceLocation location) {
  // Both cases leave the status untouched; an OK absl::Status cannot hold payloads anyway.
  if (status->ok() || location.empty()) return;
  std::string bytes;
  // The existing list, if any, is flattened and the new record is appended at its end, which keeps
  // the list oldest first.
  if (absl::optional<absl::Cord> old =
          status->GetPayload(kSourceLocationsPayloadUrl)) {
    bytes = std::string(*old);
  }
  AppendLocation(&bytes, location);
  // Replaces the payload with the longer copy, so each call copies the whole list.
  status->SetPayload(kSourceLocationsPayloadUrl, absl::Cord(std::move(bytes)));
}

std::vector<SourceLocation> GetSourceLocations(const absl::Status& status) {
  std::vector<SourceLocation> locations;
  absl::optional<absl::Cord> payload =
      status.GetPayload(kSourceLocationsPayloadUrl);
  if (!payload) return locations;
  std::string bytes(*payload);
  const char* p = bytes.data();
  const char* limit = p + bytes.size();
  // Decodes records until the bytes run out. The first record that cannot be read completely ends
  // the loop, and the records before it are still returned.
  while (p < limit) {
    uint64_t line = 0;
    uint64_t length = 0;
    p = Varint::ReadWithLimit64(p, limit, &line);
    if (p == nullptr) break;
    p = Varint::ReadWithLimit64(p, limit, &length);
    // Compared against the bytes left instead of forming p + length, so a huge declared length
    // cannot move the pointer past the buffer; such a record ends decoding.
    if (p == nullptr || length > static_cast<uint64_t>(limit - p)) break;
    locations.emplace_back(static_cast<uint32_t>(line),
                           Interner().Intern(absl::string_view(p, length)));
    p += length;
  }
  return locations;
}

absl::Status MoveStatusAndAddSourceLocation(absl::Status&& status,
                                            SourceLocation location) {
  // Takes over the callee's status and its payloads; AddSourceLocation then leaves OK statuses
  // alone as usual.
  absl::Status result = std::move(status);
  AddSourceLocation(&result, location);
  return result;
}

void SetSaveStackTrace(bool save) {
  save_stack_trace.store(save, std::memory_order_relaxed);
}

bool SaveStackTraceEnabled() {
  return save_stack_trace.load(std::memory_order_relaxed);
}

std::vector<void*> GetStatusStackTrace(const absl::Status& status) {
  std::vector<void*> frames;
  absl::optional<absl::Cord> payload = status.GetPayload(kStackTracePayloadUrl);
  if (!payload) return frames;
  std::string bytes(*payload);
  // Integer division drops a trailing partial address: nine bytes with 8-byte pointers give one
  // frame.
  frames.resize(bytes.size() / sizeof(void*));
  std::memcpy(frames.data(), bytes.data(), frames.size() * sizeof(void*));
  return frames;
}

void SetStatusStackTrace(absl::Status* status, absl::Span<void* const> frames) {
  // An empty list erases the payload rather than storing zero bytes, so GetStatusStackTrace then
  // reports none.
  if (frames.empty()) {
    status->ErasePayload(kStackTracePayloadUrl);
    return;
  }
  // Addresses only, in this process's byte order: the payload is never read
  // by another process, and nothing here dereferences them.
  status->SetPayload(
      kStackTracePayloadUrl,
      absl::Cord(absl::string_view(reinterpret_cast<const char*>(frames.data()),
                                   frames.size() * sizeof(void*))));
}

void ForEachStatusPayload(
    const absl::Status& status,
    absl::FunctionRef<void(absl::string_view, const absl::Cord&)> visitor) {
  status.ForEachPayload(
      [visitor](absl::string_view type_url, const absl::Cord& payload) {
        // Filtering here means every caller, StatusToString included, sees the same visible set.
        if (!IsHiddenStatusPayload(type_url)) visitor(type_url, payload);
      });
}

std::string StatusToString(const absl::Status& status) {
  if (status.ok()) return "OK";
  std::string text = absl::StrCat(absl::StatusCodeToString(status.code()), ": ",
                                  status.message());
  // Loaded once, so every payload in this call uses the same printer.
  StatusPayloadPrinter printer = GetStatusPayloadPrinter();
  ForEachStatusPayload(
      status, [&](absl::string_view type_url, const absl::Cord& payload) {
        absl::optional<std::string> printed;
        // A printer returning nullopt declines, and the payload then appears as C-escaped bytes.
        if (printer != nullptr) printed = printer(type_url, payload);
        absl::StrAppend(
            &text, " [", type_url, "='",
            printed ? *printed : absl::CHexEscape(std::string(payload)), "']");
      });
  return text;
}

bool SetStatusPayloadPrinter(StatusPayloadPrinter printer) {
  if (printer == nullptr) return false;
  StatusPayloadPrinter expected = nullptr;
  // Succeeds only while no printer is installed. A later call finds a non-null value and fails,
  // leaving the first printer in place.
  if (!payload_printer.compare_exchange_strong(expected, printer)) {
    return false;
  }
  // abseil's own setter replaces whatever was there; only the winner of the
  // exchange above reaches it.
  absl::status_internal::SetStatusPayloadPrinter(printer);
  return true;
}

StatusPayloadPrinter GetStatusPayloadPrinter() {
  // Acquire pairs with the exchange above, so a reader that sees the printer also sees what was
  // written before it was installed.
  return payload_printer.load(std::memory_order_acquire);
}

}  // namespace util
