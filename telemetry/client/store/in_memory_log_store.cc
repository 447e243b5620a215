/*
 * Keeps telemetry events in memory per log context and hands out one shared store per context
 * through a process-wide registry. A context becomes a registry key by serializing it
 * deterministically and hashing the bytes. The registry's map is guarded by its own mutex, and
 * GetOrCreate calls UpdateConfig while holding it, so the registry's lock is always taken before a
 * store's lock. Each store files its events in an ordered map under ids from a wrapping 32-bit
 * counter. GetLogEventSet copies the lowest ids into an InMemoryLogEventSet, and RemoveLogEvents
 * later erases exactly the ids that set carries.
 */
#include "telemetry/client/store/in_memory_log_store.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_cat.h"
#include "base/log/log.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "telemetry/client/store/in_memory_log_event_set.h"
#include "third_party/quorbit/util/hash/fingerprint.h"

namespace wireless_selvane_quenmark {

namespace {

// Equal contexts must give equal bytes, whatever the order maps were filled
// in; missing required fields below the context are not ours to check.
std::string SerializeContext(const cplusplus::proto::LogContext& context) {
  std::string bytes;
  {
    // The streams live in their own scope because the coded stream settles the final length of
    // `bytes` only when it is destroyed; returning from inside the scope would hand back an
    // unfinished string.
    google::protobuf::io::StringOutputStream stream(&bytes);
    google::protobuf::io::CodedOutputStream coded(&stream);
    // Deterministic mode writes map entries in key order, so equal contexts give equal bytes and
    // therefore the same registry key.
    coded.SetSerializationDeterministic(true);
    // The partial form still serializes when required fields are missing, instead of failing.
    context.SerializePartialToCodedStream(&coded);
  }
  return bytes;
}

// Every store of the process, by key. Created on first use, never destroyed.
class Registry {
 public:
  static Registry& Get() {
    // The pointer is never deleted, so every store handed out stays valid even while statics are
    // destroyed at exit. Initializing a function-local static is thread-safe.
    static Registry* const registry = new Registry;
    return *registry;
  }

  LogStore* GetOrCreate(const LogStoreConfig& config) {
    // Serializing and hashing happen before the mutex is taken, which keeps that work outside the
    // lock.
    const std::string key = LogStoreKey(config.log_context);
    absl::MutexLock lock(&mutex_);
    // operator[] inserts a null entry for a new key, so one lookup serves both the new and the
    // existing case.
    std::unique_ptr<InMemoryLogStore>& store = stores_[key];
    if (store == nullptr) {
      store = std::make_unique<InMemoryLogStore>(config);
    } else {
      // An existing store keeps its events and takes the new maximum. UpdateConfig compares the
      // full serialized contexts, not only the key.
      store->UpdateConfig(config);
    }
    // The registry keeps ownership. The store is its own heap object, so the pointer survives a
    // rehash of the map.
    return store.get();
  }

 private:
  absl::Mutex mutex_;
  absl::flat_hash_map<std::string, std::unique_ptr<InMemoryLogStore>> stores_
      ABSL_GUARDED_BY(mutex_);
};

}  // namespace

std::string LogStoreKey(const cplusplus::proto::LogContext& log_context) {
  // StrCat writes the 64-bit hash as decimal text.
  return absl::StrCat(HashStringForLogStore(SerializeContext(log_context)));
}

absl::StatusOr<LogStore*> GetOrCreateLogStore(const LogStoreConfig& config) {
  // GetOrCreate always returns a store, so this StatusOr is never an error.
  return Registry::Get().GetOrCreate(config);
}

InMemoryLogStore::InMemoryLogStore(LogStoreConfig config)
    : config_(std::move(config)) {}

absl::Status InMemoryLogStore::AddLogEvent(std::unique_ptr<LogEvent> event) {
  absl::MutexLock lock(&mutex_);
  // Post-increment gives the event the current value. After 4294967295 the unsigned counter wraps
  // to 0.
  const uint32_t id = next_event_id_++;
  // A taken id means 2^32 insertions while its event was never delivered;
  // the newcomer is dropped rather than overwrite an older event.
  events_.try_emplace(id, std::move(event));
  return absl::OkStatus();
}

absl::StatusOr<std::unique_ptr<LogEventSet>>
InMemoryLogStore::GetLogEventSet() {
  absl::ReaderMutexLock lock(&mutex_);
  // An empty store is not an error: the result is OK with a null set.
  if (events_.empty()) return std::unique_ptr<LogEventSet>();
  // With 2500 stored and a maximum of 1000, count is 1000. A maximum of 0 gives count 0 and,
  // because the store is not empty, an empty set that is not null.
  const size_t count =
      std::min<size_t>(events_.size(), config_.max_events_per_request);
  std::vector<LogEvent> events;
  std::vector<uint32_t> ids;
  events.reserve(count);
  ids.reserve(count);
  // std::map iterates in ascending id order. That is oldest first until the counter wraps; after
  // that, the low ids come first.
  for (const auto& [id, event] : events_) {
    if (events.size() == count) break;
    // The event is copied, so the store keeps its own until RemoveLogEvents.
    events.push_back(*event);
    ids.push_back(id);
  }
  return std::unique_ptr<LogEventSet>(
      new InMemoryLogEventSet(std::move(events), std::move(ids)));
}

cplusplus::proto::LogContext InMemoryLogStore::GetLogContext() {
  absl::ReaderMutexLock lock(&mutex_);
  return config_.log_context;
}

void InMemoryLogStore::RemoveLogEvents(std::unique_ptr<LogEventSet> set) {
  if (set == nullptr) return;
  // Only sets of this class carry ids. Any other kind is logged and left alone.
  const auto* in_memory = dynamic_cast<const InMemoryLogEventSet*>(set.get());
  if (in_memory == nullptr) {
    LOG(ERROR) << "Cannot remove log events of a set this store did not make.";
    return;
  }
  absl::MutexLock lock(&mutex_);
  // Erasing an id that is no longer stored does nothing. Removing the same set twice, or a set
  // another reader already removed, therefore changes nothing, and events added after the set was
  // taken have other ids and stay.
  for (uint32_t id : in_memory->GetIds()) events_.erase(id);
}

void InMemoryLogStore::UpdateConfig(const LogStoreConfig& config) {
  // The given context is serialized before locking; the stored one can only be read under the
  // lock.
  const std::string given = SerializeContext(config.log_context);
  absl::MutexLock lock(&mutex_);
  // Contexts are compared by their serialized bytes, the same form the registry key is built from.
  if (given != SerializeContext(config_.log_context)) {
    LOG(ERROR) << "Updating a log store config with different log context.";
    return;
  }
  config_.log_context = config.log_context;
  config_.max_events_per_request = config.max_events_per_request;
}

uint32_t InMemoryLogStore::max_events_per_request() {
  absl::ReaderMutexLock lock(&mutex_);
  return config_.max_events_per_request;
}

size_t InMemoryLogStore::size() {
  absl::ReaderMutexLock lock(&mutex_);
  return events_.size();
}

void InMemoryLogStore::SetNextEventIdForTesting(uint32_t id) {
  absl::MutexLock lock(&mutex_);
  // The next AddLogEvent uses this id. If that id is still stored, the event is dropped.
  next_event_id_ = id;
}

}  // namespace wireless_selvane_quenmark
