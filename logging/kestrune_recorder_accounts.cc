// Accounts, session invariants, global state, experiment token and cookie of
// KestruneRecorder.
#include <limits>
#include <string>
#include <utility>

#include "absl/strings/str_cat.h"
#include "base/log/log.h"
#include "logging/kestrune_recorder.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "metricsrecorder/tessary_transport.h"
#include "third_party/quorbit/util/status/status_builder.h"

namespace kestrune::logging {

using ::orrendel::metricsrecorder::TessaryTransport;
using ::wireless_selvane_kestrune::GlobalState;
using ::wireless_selvane_kestrune::SessionInvariants;

// --- Session invariants and global state ------------------------------------

void KestruneRecorder::MergeSessionInvariants(
    const google::protobuf::Message& invariants) {
  // A message of another type casts to null here, but the lock is still taken so that the current
  // invariants get checked too; one call can then log both errors.
  const auto* incoming = dynamic_cast<const SessionInvariants*>(&invariants);
  // Set inside the locked block and read after the lock is released, so the error messages are
  // logged without holding state_mutex_.
  bool current_ok;
  {
    // state_mutex_ covers the session and its invariants for the whole check-and-merge, so no
    // other merge or session change can come between the type check and MergeFrom.
    absl::MutexLock lock(&state_mutex_);
    // A session can be started with invariants of any message type; with one that is not a
    // SessionInvariants this is null, and every later merge is refused until a new session begins.
    auto* current = dynamic_cast<SessionInvariants*>(session_->invariants());
    current_ok = current != nullptr;
    if (current != nullptr && incoming != nullptr) {
      // Merging a message into itself is refused by protobuf; a copy keeps
      // the outcome of merging an equal message.
      SessionInvariants copy;
      // This happens when a caller passes back the pointer from GetSessionInvariants; the copy is
      // taken before the flags below are cleared, so the merge still sees the flags it came with.
      if (incoming == current) {
        copy = *incoming;
        incoming = &copy;
      }
      // Static flags are a set decided as a whole; appending would mix two.
      if (current->has_static_flags() && incoming->has_static_flags()) {
        // Only when both sides have the field. An incoming message with no static_flags leaves the
        // current set alone. An incoming `static_flags { }` still clears it and leaves an empty,
        // present set.
        current->clear_static_flags();
      }
      // MergeFrom merges singular sub-messages field by field, overwrites set scalars and appends
      // repeated fields. For example, os { os_version: '10' } merged with os { os_build: 'x' }
      // keeps both fields.
      current->MergeFrom(*incoming);
      // Returning here releases the lock, and a successful merge logs nothing.
      return;
    }
  }
  // Both checks run, so a wrong current type and a wrong incoming type in one call give two lines,
  // in this order.
  if (!current_ok) {
    LOG(ERROR) << "Current session invariants not of expected type";
  }
  if (incoming == nullptr) {
    LOG(ERROR) << "Session invariants to merge not of expected type";
  }
}

// The pointer returned is to the recorder's own message, and merges change it in place, so callers
// see later merges through the same pointer.
const google::protobuf::Message* KestruneRecorder::GetGlobalState() {
  absl::MutexLock lock(&state_mutex_);
  // CHECK ends the process when the state is missing, so this never returns null.
  CHECK(global_state_ != nullptr) << "Global state is not initialized";
  return global_state_.get();
}

// Unlike the invariants, the type is checked before the lock is taken, and a wrong type returns at
// once without touching the state.
void KestruneRecorder::MergeGlobalState(
    const google::protobuf::Message& state) {
  // The recorder's own state is a GlobalState by its declared type; only the
  // incoming message can be of another.
  const auto* incoming = dynamic_cast<const GlobalState*>(&state);
  // For example, a SessionInvariants passed here is refused, and the state is left as it was.
  if (incoming == nullptr) {
    LOG(ERROR) << "Global state to merge not of expected type";
    return;
  }
  absl::MutexLock lock(&state_mutex_);
  GlobalState copy;
  // Passing back the pointer from GetGlobalState lands here; the merge then runs from a copy,
  // which leaves the state unchanged.
  if (incoming == global_state_.get()) {
    copy = *incoming;
    incoming = &copy;
  }
  // The running games are reported as a whole, never added up.
  if (global_state_->has_live_games_state() &&
      incoming->has_live_games_state()) {
    // If only the current state has live games, they stay. An incoming `live_games_state { }`
    // replaces them with an empty but present field.
    global_state_->clear_live_games_state();
  }
  // The rest merges by protobuf rules: scalars overwrite (a refresh rate of 60 becomes 120) and
  // sub-messages merge field by field.
  global_state_->MergeFrom(*incoming);
}

// --- Experiment token and cookie --------------------------------------------

void KestruneRecorder::SetExperimentToken(std::string_view token) {
  // Held throughout, so that no other export runs between the one below and
  // the change of token.
  absl::MutexLock export_lock(&export_mutex_);
  // Decided under the state lock, which is then released before the export runs and taken again
  // for the store. export_mutex_ is held across both, so no other export sees the new token before
  // this one has run.
  bool changed;
  {
    absl::MutexLock lock(&state_mutex_);
    // An unset token counts as a change, even when the new one is empty. Otherwise strings are
    // compared byte for byte: "abc" to "abd" or to "abcd" is a change, and "abc" to "abc" is not.
    changed = !experiment_token_.has_value() || *experiment_token_ != token;
  }
  // What is queued was recorded under the previous token and leaves with it.
  if (changed) ExportAll(/*final=*/false);
  absl::MutexLock lock(&state_mutex_);
  // Stored only after the export, so the batches sent above still carry the previous token (or
  // none).
  experiment_token_ = std::string(token);
}

// Setting the cookie exports nothing; the next export carries it. An empty string is stored as a
// cookie too, not as an absent one.
void KestruneRecorder::SetKelbrinCookie(std::string_view cookie) {
  absl::MutexLock lock(&state_mutex_);
  kelbrin_cookie_ = std::string(cookie);
}

// --- Accounts ---------------------------------------------------------------

int32_t KestruneRecorder::AddAccount() {
  // Ids are handed out in order, and for each id the queue is made before the transport.
  int32_t account_id;
  {
    absl::MutexLock lock(&account_queues_mutex_);
    // The check comes before the increment, so INT32_MAX is never handed out. With
    // next_account_id_ at INT32_MAX - 1, one more call returns that id, and every later call
    // returns -1 without making a queue or a transport.
    if (next_account_id_ == std::numeric_limits<int32_t>::max()) {
      // Ids are never reused, and this one would overflow.
      LOG(ERROR) << "Failed to add account: every account ID has been used.";
      return -1;
    }
    // Post-increment: the current value is the id, and the counter moves past it even if the
    // account is removed later.
    account_id = next_account_id_++;
    // Made and released under the queue lock before the transport lock is taken, so this method
    // never holds the two locks together.
    account_queues_.emplace(account_id, NewQueue());
  }
  // The transport is made while this lock is held, so transports are made in the order the
  // accounts were added. The tests rely on account A using transport A + 1.
  absl::MutexLock lock(&account_transports_mutex_);
  // NewTransport is called under account_transports_mutex_.
  std::unique_ptr<TransportInterface> transport = NewTransport();
  {
    absl::MutexLock transport_lock(&transport_mutex_);
    // An account added after shutdown has begun gets a transport that is already shutting down,
    // with the same deadline as the others.
    if (shutdown_deadline_.has_value()) {
      transport->BeginShutdown(*shutdown_deadline_);
    }
  }
  // Stored under the same id as the queue. Nothing in this file removes it from the map.
  account_transports_.emplace(account_id, std::move(transport));
  return account_id;
}

// Ids that were never handed out fail at the transport lookup. Ids that were already removed fail
// at the queue lookup, because their transport stays.
bool KestruneRecorder::RemoveAccount(int32_t account_id) {
  TransportInterface* transport;
  {
    absl::MutexLock lock(&account_transports_mutex_);
    auto it = account_transports_.find(account_id);
    // The queue is left untouched on this path, and nothing is sent.
    if (it == account_transports_.end()) {
      LOG(ERROR) << "Failed to remove account with ID: " << account_id
                 << ". Transport with account ID not found.";
      return false;
    }
    // Transports are never removed, so the pointer outlives this call.
    transport = it->second.get();
  }
  // Owns the account's queue from here on; ExportQueue takes it.
  std::unique_ptr<MetricsQueue> queue;
  {
    absl::MutexLock lock(&account_queues_mutex_);
    auto it = account_queues_.find(account_id);
    if (it == account_queues_.end()) {
      LOG(ERROR) << "Failed to remove account with ID: " << account_id
                 << ". Metrics Queue with account ID not found.";
      return false;
    }
    // Moved out and erased before the export lock is taken, so recording for this id fails from
    // here on, even while the removal waits for a running export.
    queue = std::move(it->second);
    account_queues_.erase(it);
  }
  // Filled inside the export block so it can be checked and logged after export_mutex_ is
  // released.
  absl::Status status;
  {
    // Exports use the session and the transports one at a time; this one
    // waits for a running export.
    absl::MutexLock export_lock(&export_mutex_);
    // The account is gone, so there is no later batch to report drops in.
    status = ExportQueue(
        std::move(queue), transport, /*final=*/true, [](int64_t, int64_t) {},
        TakeExportSnapshot());
  }
  // A failed export (including an empty queue that cannot be batched) is only logged, with the
  // account id, and the removal still succeeds.
  if (!status.ok()) {
    // The batch stays with the transport when it keeps undelivered events.
    absl::Status logged =
        util::StatusBuilder(std::move(status)).LogAtError() << absl::StrCat(
            "Error when exporting metrics queue for account with ID: ",
            account_id);
    (void)logged;
  }
  // Logged at INFO after every removal that found both the transport and the queue, whether the
  // export worked or not.
  LOG(INFO) << "Removed account with ID: " << account_id;
  return true;
}

// Lock order: export_mutex_ and then account_transports_mutex_, the order AddAccount never
// reverses because it takes no export lock.
bool KestruneRecorder::SetAccessToken(int32_t account_id,
                                      std::string_view token) {
  // A transport's token and its sends are kept apart, and every send runs
  // under the export lock.
  absl::MutexLock export_lock(&export_mutex_);
  // The transport lookup succeeds for removed accounts too, so their token can still be set.
  absl::MutexLock lock(&account_transports_mutex_);
  auto it = account_transports_.find(account_id);
  if (it == account_transports_.end()) {
    LOG(ERROR) << "Failed to set access token for account with ID: "
               << account_id << ". Account ID not found.";
    return false;
  }
  // Only a TessaryTransport takes a token. Any other kind of transport refuses it here without
  // being changed.
  auto* tessary = dynamic_cast<TessaryTransport*>(it->second.get());
  if (tessary == nullptr) {
    LOG(ERROR) << "Failed to set access token for account with ID: "
               << account_id << ". Transport is not a TessaryTransport.";
    return false;
  }
  // Each call replaces the token. An empty token is passed on like any other.
  tessary->SetAccessToken(token);
  return true;
}

// --- Account intake ---------------------------------------------------------

bool KestruneRecorder::AddInstantEventForAccount(
    int64_t event_code, std::optional<RecordDetails> details,
    int32_t account_id) {
  {
    // Each intake method follows this pattern: the lookup and the queueing happen under
    // account_queues_mutex_, so a concurrent RemoveAccount either takes the queue after the event
    // is in it or the lookup fails. Errors are logged after the lock is released.
    absl::MutexLock lock(&account_queues_mutex_);
    auto it = account_queues_.find(account_id);
    if (it != account_queues_.end()) {
      // Called with the queue lock held, on the account's own queue and not the primary one.
      QueueInstantEvent(*it->second, event_code, std::nullopt, std::nullopt,
                        std::move(details));
      // True means the event was handed to the queue. Per-code limits can still drop it at export,
      // and such drops are reported later.
      return true;
    }
  }
  LOG(ERROR) << "Failed to add instant event: " << event_code
             << " for account with ID: " << account_id
             << ". Account ID not found.";
  return false;
}

// Returns false both when the account is missing and when the value is not counted; the log line
// tells which.
bool KestruneRecorder::IncrementHistogramForAccount(
    int64_t event_code, int64_t value, std::optional<RecordDetails> details,
    int32_t account_id) {
  // found and counted keep those two failures apart so each gets its own message after the lock is
  // released.
  bool found = false;
  bool counted = false;
  {
    absl::MutexLock lock(&account_queues_mutex_);
    auto it = account_queues_.find(account_id);
    if (it != account_queues_.end()) {
      found = true;
      // False when the code has no histogram, or when the value falls outside every bucket (for
      // example, -1).
      counted = QueueHistogramValue(
          *it->second, EventKey{event_code, 0, std::move(details)}, value);
    }
  }
  if (!found) {
    LOG(ERROR) << "Failed to increment histogram metric: " << event_code
               << " for account with ID: " << account_id
               << ". Account not found.";
  } else if (!counted) {
    LOG(ERROR) << "Failed to increment histogram metric: " << event_code
               << " for account with ID: " << account_id
               << ". No histogram found for that evnet code";
  }
  return counted;
}

// The result depends only on the account lookup; the queued value is not checked here.
bool KestruneRecorder::IncrementSummarizedMetricForAccount(
    int64_t event_code, int64_t value, std::optional<RecordDetails> details,
    int32_t account_id) {
  {
    absl::MutexLock lock(&account_queues_mutex_);
    auto it = account_queues_.find(account_id);
    if (it != account_queues_.end()) {
      QueueSummarizedValue(*it->second,
                           EventKey{event_code, 0, std::move(details)}, value);
      return true;
    }
  }
  LOG(ERROR) << "Failed to increment summarized metric: " << event_code
             << " for account with ID: " << account_id
             << ". Account not found.";
  return false;
}

// Returns QueueSummarizedMerge's status unchanged for a known account. For an unknown one it
// returns NOT_FOUND.
absl::Status KestruneRecorder::MergeSummarizedMetricForAccount(
    int64_t event_code, StatisticsProto statistics,
    std::optional<RecordDetails> details, int32_t account_id) {
  {
    absl::MutexLock lock(&account_queues_mutex_);
    auto it = account_queues_.find(account_id);
    if (it != account_queues_.end()) {
      // Runs under the queue lock; its status is returned as it comes.
      return QueueSummarizedMerge(
          *it->second, EventKey{event_code, 0, std::move(details)}, statistics);
    }
  }
  LOG(ERROR) << "Failed to merge summarized metric: " << event_code
             << " for account with ID: " << account_id
             << ". Account not found.";
  return absl::NotFoundError("Account not found.");
}

// Unlike the descriptor variant, no descriptor and no details are passed.
bool KestruneRecorder::IncrementHighFrequencyEventForAccount(
    int64_t event_code, int64_t count, int32_t account_id) {
  {
    absl::MutexLock lock(&account_queues_mutex_);
    auto it = account_queues_.find(account_id);
    if (it != account_queues_.end()) {
      QueueHighFrequencyEvent(*it->second, event_code, std::nullopt,
                              std::nullopt, count);
      return true;
    }
  }
  LOG(ERROR) << "Failed to increment high frequency event: " << event_code
             << " for account with ID: " << account_id
             << ". Account not found.";
  return false;
}

// Takes the same path as the plain high-frequency method, but with a descriptor and details.
bool KestruneRecorder::IncrementHighFrequencyDescriptorEventForAccount(
    int64_t event_code, int64_t descriptor,
    std::optional<RecordDetails> details, int64_t count, int32_t account_id) {
  {
    absl::MutexLock lock(&account_queues_mutex_);
    auto it = account_queues_.find(account_id);
    if (it != account_queues_.end()) {
      QueueHighFrequencyEvent(*it->second, event_code, descriptor,
                              std::move(details), count);
      return true;
    }
  }
  LOG(ERROR) << "Failed to increment high frequency descriptor event: "
             << event_code << " for account with ID: " << account_id
             << ". Account not found.";
  return false;
}

// The open event is taken before the account is looked up, so with an unknown account it is
// consumed and lost: a later EndDurationEvent for it returns false.
bool KestruneRecorder::EndDurationEventForAccount(int64_t duration_event_id,
                                                  int32_t account_id) {
  std::optional<ElapsedEvent> event = TakeEndedDuration(duration_event_id);
  // An event that is not open returns false without a log line, whatever the account.
  if (!event.has_value()) return false;
  {
    absl::MutexLock lock(&account_queues_mutex_);
    auto it = account_queues_.find(account_id);
    if (it != account_queues_.end()) {
      // The ended event goes to the account's queue. For a code with a histogram, the tests see it
      // counted in that histogram.
      QueueCompletedDuration(*it->second, *std::move(event));
      return true;
    }
  }
  LOG(ERROR) << "Failed to end duration event: " << duration_event_id
             << " for account with ID: " << account_id
             << ". Account not found.";
  return false;
}

// Like the histogram method, this keeps an unknown account apart from a refused value, for the
// log.
bool KestruneRecorder::AddDurationEventForAccount(
    int64_t event_code, absl::Duration duration,
    std::optional<RecordDetails> details, int32_t account_id) {
  bool found = false;
  bool queued = false;
  {
    absl::MutexLock lock(&account_queues_mutex_);
    auto it = account_queues_.find(account_id);
    if (it != account_queues_.end()) {
      found = true;
      // False for a negative duration, which is refused as on the primary queue.
      queued = QueueAddedDuration(*it->second, event_code, duration,
                                  std::move(details));
    }
  }
  if (!found) {
    LOG(ERROR) << "Failed to add duration event: " << event_code
               << " for account with ID: " << account_id
               << ". Account not found.";
  } else if (!queued) {
    LOG(ERROR) << "Refusing duration event " << event_code
               << " with negative duration " << duration
               << " for account with ID: " << account_id << ".";
  }
  return queued;
}

// Forwards with no details, so its failures log the same lines as the full overload.
bool KestruneRecorder::AddDurationEventForAccount(int64_t event_code,
                                                  absl::Duration duration,
                                                  int32_t account_id) {
  // Same checks and messages as the overload with details.
  return AddDurationEventForAccount(event_code, duration, std::nullopt,
                                    account_id);
}

}  // namespace kestrune::logging
