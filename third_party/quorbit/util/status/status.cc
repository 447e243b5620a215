/*
 * Keeps a process-wide registry of error spaces, which are tables of a name function, a
 * code-to-string function and a code-to-canonical-code function. It carries a space's name and
 * code on an absl::Status as a small protobuf-encoded payload. MakeErrorSpaceStatus and
 * AttachErrorSpacePayload write that payload; GetErrorSpaceAndCode and ParseErrorSpacePayload read
 * it back, and FindErrorSpace turns the name into a space again. WithMessage, AnnotateStatus and
 * SetCanonicalCode rebuild a status while keeping its space code, other payloads and locations.
 * FormatStatusPayload, installed at start-up, renders the space payload, message sets and linked
 * message types as text.
 */
#include "third_party/quorbit/util/status/status.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/flags/flag.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "base/log/log.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "google/protobuf/dynamic_message.h"
#include "google/protobuf/message.h"
#include "google/protobuf/text_format.h"
#include "third_party/quorbit/util/coding/coder.h"

// Each time the flag is set, its new value is passed to SetSaveStackTrace.
ABSL_FLAG(bool, util_status_save_stack_trace, false,
          "Save and display the full stack trace of the point of error")
    .OnUpdate([] {
      util::SetSaveStackTrace(
          absl::GetFlag(FLAGS_util_status_save_stack_trace));
    });

namespace util {
namespace {

// No space under this name ever enters the registry; FindErrorSpace answers it directly with
// kGenericSpace.
constexpr absl::string_view kGenericSpaceName = "generic";
constexpr absl::string_view kMessageSetPayloadUrl =
    "type.googleapis.com/util.MessageSetPayload";
// A protobuf wire tag is (field number << 3) | wire type: field 1 varint gives 1<<3|0 = 0x08,
// field 2 length-delimited gives 2<<3|2 = 0x12. Both fit in one byte, which the parser relies on.
constexpr unsigned char kCodeTag = 0x08;   // Field 1, varint.
constexpr unsigned char kSpaceTag = 0x12;  // Field 2, length-delimited.

// ---- Built-in spaces -------------------------------------------------------

absl::string_view GenericSpaceName() { return kGenericSpaceName; }

// Codes 0..16 map to themselves. For example, -1 as unsigned is 4294967295, which is above 16 and
// so gives kUnknown.
absl::StatusCode GenericCanonicalCode(int code) {
  // Compared as unsigned so that negative codes fall outside the range.
  return static_cast<unsigned>(code) <= 16 ? static_cast<absl::StatusCode>(code)
                                           : absl::StatusCode::kUnknown;
}

absl::string_view UnknownSpaceName() { return "UnknownErrorSpace"; }

// For example, code 7 gives "UNKNOWN (code=7)".
std::string UnknownSpaceString(int code) {
  if (code == 0) return "OK";
  return absl::StrCat("UNKNOWN (code=", code, ")");
}

absl::StatusCode UnknownSpaceCanonicalCode(int code) {
  return code == 0 ? absl::StatusCode::kOk : absl::StatusCode::kUnknown;
}

// The generic space names its codes with the canonical names, so its codes are the canonical codes
// themselves.
constexpr ErrorSpace kGenericSpace = {&GenericSpaceName, &CanonicalCodeToString,
                                      &GenericCanonicalCode};
constexpr ErrorSpace kUnknownSpace = {&UnknownSpaceName, &UnknownSpaceString,
                                      &UnknownSpaceCanonicalCode};

// ---- Registry --------------------------------------------------------------

using SpaceMap = absl::flat_hash_map<std::string, const ErrorSpace*>;

// Collects factories until the first lookup, then maps names to spaces. The
// built map is immutable once published and read without the lock; spaces
// registered after that go to the late map.
struct Registry {
  // Guards queue and late; built is only read without it.
  absl::Mutex mutex;
  // Null before the first registration and again after the map is built.
  std::unique_ptr<std::vector<ErrorSpaceFactory>> queue ABSL_GUARDED_BY(mutex);
  // Stored once, with a release store, and never freed or changed afterwards.
  std::atomic<const SpaceMap*> built{nullptr};
  // Spaces registered after the map was built; created on the first such registration.
  std::unique_ptr<SpaceMap> late ABSL_GUARDED_BY(mutex);
};

// Allocated on first use and never destroyed, so registrations made during static initialization
// and lookups made during static destruction both find it.
Registry& GetRegistry() {
  static auto* registry = new Registry;
  return *registry;
}

// A null space and the generic name are skipped. For a duplicate name, the later space replaces
// the earlier one.
void InsertErrorSpace(SpaceMap& map, const ErrorSpace* space) {
  if (space == nullptr) return;
  absl::string_view name = space->SpaceName();
  if (name == kGenericSpaceName) return;
  map[name] = space;
}

// Re-checks under the lock because another thread may have built the map between the caller's load
// and this lock. Each queued factory is called here, while the lock is held.
const SpaceMap* BuildErrorSpaceRegistry() {
  Registry& registry = GetRegistry();
  absl::MutexLock lock(&registry.mutex);
  if (const SpaceMap* built = registry.built.load(std::memory_order_acquire)) {
    return built;
  }
  auto* map = new SpaceMap;
  if (registry.queue != nullptr) {
    // One slot less than queued: the generic space's factory, queued at start-up, is dropped by
    // InsertErrorSpace.
    if (!registry.queue->empty()) map->reserve(registry.queue->size() - 1);
    for (ErrorSpaceFactory factory : *registry.queue) {
      InsertErrorSpace(*map, factory());
    }
  }
  // Pairs with the acquire loads in FindErrorSpace, so readers see the filled map without taking
  // the lock. Resetting the queue afterwards sends all later registrations to the late map.
  registry.built.store(map, std::memory_order_release);
  registry.queue.reset();
  return map;
}

// ---- Payload printing ------------------------------------------------------

std::string SingleLineText(const google::protobuf::Message& message) {
  // Single-line mode leaves a space after the last field, which is removed below. Expanding Any
  // prints a packed message by its fields when its type is known.
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  printer.SetExpandAny(true);
  std::string text;
  printer.PrintToString(message, &text);
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The message-set type: the program's own when it links one, else an
// equivalent built at run time (whose items then print by number).
const google::protobuf::Message* MessageSetPrototype() {
  // Built once, thread-safely, on first use.
  static const google::protobuf::Message* prototype = [] {
    using google::protobuf::DescriptorPool;
    if (const auto* linked =
            DescriptorPool::generated_pool()->FindMessageTypeByName(
                "proto2.bridge.MessageSet")) {
      return google::protobuf::MessageFactory::generated_factory()
          ->GetPrototype(linked);
    }
    // A proto2 message with the message-set wire format and extensions from 4 up to the largest
    // field number. The end of the range is exclusive, hence the + 1.
    google::protobuf::FileDescriptorProto file;
    file.set_name("third_party/quorbit/util/status/message_set_payload.proto");
    file.set_package("util.status_internal");
    file.set_syntax("proto2");
    google::protobuf::DescriptorProto* message = file.add_message_type();
    message->set_name("MessageSet");
    message->mutable_options()->set_message_set_wire_format(true);
    google::protobuf::DescriptorProto::ExtensionRange* range =
        message->add_extension_range();
    range->set_start(4);
    range->set_end(google::protobuf::FieldDescriptor::kMaxNumber + 1);
    // The pool and factory are never freed: the factory owns the prototype, and the pool must
    // outlive the factory.
    auto* pool = new DescriptorPool;
    const google::protobuf::FileDescriptor* built = pool->BuildFile(file);
    CHECK(built != nullptr) << "cannot build the message-set type";
    auto* factory = new google::protobuf::DynamicMessageFactory(pool);
    return factory->GetPrototype(built->message_type(0));
  }();
  return prototype;
}

absl::optional<std::string> FormatMessageSet(const absl::Cord& payload) {
  std::unique_ptr<google::protobuf::Message> message(
      MessageSetPrototype()->New());
  // Whatever could be read is worth showing, so the result is not checked.
  (void)message->ParsePartialFromString(std::string(payload));
  return SingleLineText(*message);
}

// For example, "type.googleapis.com/pkg.Msg" gives "pkg.Msg". No slash, or nothing after the last
// one, gives nullopt.
absl::optional<std::string> FormatLinkedMessage(absl::string_view type_url,
                                                const absl::Cord& payload) {
  size_t slash = type_url.rfind('/');
  if (slash == absl::string_view::npos || slash + 1 == type_url.size()) {
    return absl::nullopt;
  }
  const google::protobuf::Descriptor* descriptor =
      google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
          std::string(type_url.substr(slash + 1)));
  if (descriptor == nullptr) return absl::nullopt;
  const google::protobuf::Message* prototype =
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(
          descriptor);
  if (prototype == nullptr) return absl::nullopt;
  std::unique_ptr<google::protobuf::Message> message(prototype->New());
  // Unlike the message-set case, a payload that does not fully parse (for example, one missing
  // required fields) is not shown.
  if (!message->ParseFromString(std::string(payload))) return absl::nullopt;
  return SingleLineText(*message);
}

// Copies the visible payloads of `from` onto `to`, optionally leaving out the
// error-space payload, then appends the locations of `from`.
void CopyPayloadsAndLocations(const absl::Status& from, absl::Status* to,
                              bool include_error_space_payload) {
  // An OK status keeps no payloads, so there is nothing to copy onto it.
  if (to->ok()) return;
  ForEachStatusPayload(
      from, [&](absl::string_view type_url, const absl::Cord& payload) {
        if (include_error_space_payload || type_url != kErrorSpacePayloadUrl) {
          to->SetPayload(type_url, payload);
        }
      });
  // The locations of `from` follow any that `to` already holds.
  for (const SourceLocation& location : GetSourceLocations(from)) {
    AddSourceLocation(to, location);
  }
}

// absl::Status has no error status whose canonical code reads OK, so a
// space that maps an error code to OK gets UNKNOWN rather than a status that
// would report success.
absl::StatusCode ErrorCanonicalCode(absl::StatusCode code) {
  return code == absl::StatusCode::kOk ? absl::StatusCode::kUnknown : code;
}

// Registers the built-in spaces and the payload printer at start-up.
[[maybe_unused]] const bool kInitialized = [] {
  // Runs during static initialization. Before the first lookup, registering only queues the
  // factory.
  RegisterErrorSpace(&GenericErrorSpace);
  RegisterErrorSpace(&UnknownErrorSpace);
  SetStatusPayloadPrinter(&FormatStatusPayload);
  return true;
}();

}  // namespace

// Codes 0..16 index the table directly; any other code, such as 42 or -3, is printed as its
// number.
std::string CanonicalCodeToString(int code) {
  static constexpr const char* kNames[] = {
      "OK",
      "CANCELLED",
      "UNKNOWN",
      "INVALID_ARGUMENT",
      "DEADLINE_EXCEEDED",
      "NOT_FOUND",
      "ALREADY_EXISTS",
      "PERMISSION_DENIED",
      "RESOURCE_EXHAUSTED",
      "FAILED_PRECONDITION",
      "ABORTED",
      "OUT_OF_RANGE",
      "UNIMPLEMENTED",
      "INTERNAL",
      "UNAVAILABLE",
      "DATA_LOSS",
      "UNAUTHENTICATED",
  };
  if (code >= 0 && code <= 16) return kNames[code];
  // 20 is the code some status types use for "do not use this code".
  if (code == 20) return "UNKNOWN";
  return absl::StrCat(code);
}

const ErrorSpace* GenericErrorSpace() { return &kGenericSpace; }
const ErrorSpace* UnknownErrorSpace() { return &kUnknownSpace; }

// Before the map is built, the factory is only queued and is called at build time. After that, it
// is called at once, under the lock, into the late map. The return value is always true.
bool RegisterErrorSpace(ErrorSpaceFactory factory) {
  Registry& registry = GetRegistry();
  absl::MutexLock lock(&registry.mutex);
  if (registry.built.load(std::memory_order_acquire) != nullptr) {
    if (registry.late == nullptr) registry.late = std::make_unique<SpaceMap>();
    InsertErrorSpace(*registry.late, factory());
  } else {
    if (registry.queue == nullptr) {
      registry.queue = std::make_unique<std::vector<ErrorSpaceFactory>>();
    }
    registry.queue->push_back(factory);
  }
  return true;
}

// Lookups in the built map take no lock; only the late map needs the reader lock. A name present
// in both maps resolves to the built map's space.
const ErrorSpace* FindErrorSpace(absl::string_view name) {
  if (name == kGenericSpaceName) return &kGenericSpace;
  Registry& registry = GetRegistry();
  const SpaceMap* built = registry.built.load(std::memory_order_acquire);
  if (built == nullptr) built = BuildErrorSpaceRegistry();
  if (auto it = built->find(name); it != built->end()) return it->second;
  absl::ReaderMutexLock lock(&registry.mutex);
  if (registry.late == nullptr) return nullptr;
  auto it = registry.late->find(name);
  return it == registry.late->end() ? nullptr : it->second;
}

// For the generic space, or for code 0, the code is used directly as the canonical code (0 gives
// kOk) and no payload is attached. Otherwise, if a space maps code 5 to kOk, the status gets
// UNKNOWN plus a payload holding 5 and the space name.
absl::Status MakeErrorSpaceStatus(
    const ErrorSpace* space, int code, absl::string_view message,
    absl::optional<absl::StatusCode> canonical_code, SourceLocation location) {
  CHECK(space != nullptr) << "MakeErrorSpaceStatus needs a space";
  if (space == &kGenericSpace || code == 0) {
    return MakeStatus(static_cast<absl::StatusCode>(code), message, location);
  }
  absl::StatusCode canonical =
      canonical_code.has_value() ? *canonical_code : space->CanonicalCode(code);
  absl::Status status =
      MakeStatus(ErrorCanonicalCode(canonical), message, location);
  AttachErrorSpacePayload(space, code, &status);
  return status;
}

// A name that this process has not registered resolves to the unknown space, so its codes still
// print, as "UNKNOWN (code=n)".
const ErrorSpace* ErrorSpaceAndCode::Resolve() const {
  if (const auto* table = std::get_if<const ErrorSpace*>(&space)) {
    return *table;
  }
  const ErrorSpace* found = FindErrorSpace(std::get<std::string>(space));
  return found != nullptr ? found : &kUnknownSpace;
}

// An OK status, or a payload that is missing or malformed, yields the generic space with the raw
// canonical code.
ErrorSpaceAndCode GetErrorSpaceAndCode(const absl::Status& status) {
  if (!status.ok()) {
    if (absl::optional<absl::Cord> payload =
            status.GetPayload(kErrorSpacePayloadUrl)) {
      if (absl::optional<ParsedErrorSpacePayload> parsed =
              ParseErrorSpacePayload(*payload)) {
        return {std::move(parsed->space), parsed->code};
      }
    }
  }
  return {&kGenericSpace, status.raw_code()};
}

// Writes a two-field protobuf message: field 1 holds the code, field 2 the space name. For
// example, code 300 and a three-byte name take 2 tag bytes + 2 + 1 + 3 = 8 bytes, which fits the
// stack buffer; only names longer than about 115 bytes need the heap.
void AttachErrorSpacePayload(const ErrorSpace* space, int code,
                             absl::Status* status) {
  if (space == nullptr || space == &kGenericSpace || status->ok()) return;
  absl::string_view name = space->SpaceName();
  auto name_length = static_cast<uint32_t>(name.size());
  size_t size = 2 + Varint::Length32(static_cast<uint32_t>(code)) +
                Varint::Length32(name_length) + name_length;
  char stack_buffer[128];
  std::unique_ptr<char[]> heap_buffer;
  char* buffer = stack_buffer;
  if (size > sizeof(stack_buffer)) {
    heap_buffer.reset(new char[size]);
    buffer = heap_buffer.get();
  }
  char* p = buffer;
  *p++ = static_cast<char>(kCodeTag);
  // The unsigned 32-bit value: a negative code takes 5 bytes, not 10.
  p = Varint::Write32(p, static_cast<uint32_t>(code));
  *p++ = static_cast<char>(kSpaceTag);
  p = Varint::Write32(p, name_length);
  std::memcpy(p, name.data(), name_length);
  status->SetPayload(kErrorSpacePayloadUrl,
                     absl::Cord(absl::string_view(buffer, size)));
}

// Fields may come in any order, and a repeated field keeps its last value. Any other tag byte, a
// truncated varint or a name longer than the remaining bytes rejects the whole payload, as does a
// missing code or name.
absl::optional<ParsedErrorSpacePayload> ParseErrorSpacePayload(
    absl::string_view bytes) {
  ParsedErrorSpacePayload result;
  bool have_code = false;
  bool have_space = false;
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    auto tag = static_cast<unsigned char>(*p++);
    uint32_t value = 0;
    if (tag == kSpaceTag) {
      p = Varint::ReadWithLimit32(p, end, &value);
      if (p == nullptr || value > static_cast<size_t>(end - p)) {
        return absl::nullopt;
      }
      result.space.assign(p, value);
      p += value;
      have_space = true;
    } else if (tag == kCodeTag) {
      p = Varint::ReadWithLimit32(p, end, &value);
      if (p == nullptr) return absl::nullopt;
      // Codes are written as uint32, so the cast restores negatives: 0xFFFFFFFF reads back as -1.
      result.code = static_cast<int32_t>(value);
      have_code = true;
    } else {
      return absl::nullopt;
    }
  }
  if (!have_code || !have_space) return absl::nullopt;
  return result;
}

absl::optional<ParsedErrorSpacePayload> ParseErrorSpacePayload(
    const absl::Cord& bytes) {
  // A fragmented cord is flattened into a temporary string, which lives until the call returns.
  if (absl::optional<absl::string_view> flat = bytes.TryFlat()) {
    return ParseErrorSpacePayload(*flat);
  }
  return ParseErrorSpacePayload(absl::string_view(std::string(bytes)));
}

// For example, message "read failed" annotated with "file x" gives "read failed; file x". An OK
// status or an empty annotation returns the status unchanged.
absl::Status AnnotateStatus(const absl::Status& status,
                            absl::string_view message) {
  if (status.ok() || message.empty()) return status;
  if (status.message().empty()) return WithMessage(status, message);
  return WithMessage(status, absl::StrCat(status.message(), "; ", message));
}

// Rebuilds the status with a new message. The old canonical code is passed as an override, so a
// space that maps the code differently cannot change it. No location is added here; the old
// payloads and locations are copied afterwards.
absl::Status WithMessage(const absl::Status& status,
                         absl::string_view message) {
  ErrorSpaceAndCode info = GetErrorSpaceAndCode(status);
  absl::Status result = MakeErrorSpaceStatus(info.Resolve(), info.code, message,
                                             status.code(), SourceLocation());
  if (result.ok()) {
    if (status.ok()) return result;
    // Space code 0 on an error can only come from a payload attached by
    // hand; rebuilding from it would report success. Keep the error, its
    // canonical code and that payload.
    result = MakeStatus(status.code(), message, SourceLocation());
    result.SetPayload(kErrorSpacePayloadUrl,
                      *status.GetPayload(kErrorSpacePayloadUrl));
  }
  // Keep the payload as it was, so that a space this process does not know
  // keeps its name instead of becoming "UnknownErrorSpace".
  if (std::holds_alternative<std::string>(info.space) &&
      result.GetPayload(kErrorSpacePayloadUrl).has_value()) {
    result.SetPayload(kErrorSpacePayloadUrl,
                      *status.GetPayload(kErrorSpacePayloadUrl));
  }
  // The space payload is left out because the result already carries the right one.
  CopyPayloadsAndLocations(status, &result,
                           /*include_error_space_payload=*/false);
  // The original status's trace comes first, followed by any trace the new status carries.
  std::vector<void*> trace = GetStatusStackTrace(status);
  if (!trace.empty()) {
    std::vector<void*> own = GetStatusStackTrace(result);
    trace.insert(trace.end(), own.begin(), own.end());
    SetStatusStackTrace(&result, trace);
  }
  return result;
}

// Does nothing when the code already matches, and for generic statuses, whose canonical code is
// their only code. A canonical code of 0 asks the space for the code again; a result of OK becomes
// UNKNOWN. For example, an INTERNAL status with space code 7, given 5, becomes NOT_FOUND and keeps
// its space payload.
void SetCanonicalCode(int canonical_code, absl::Status* status) {
  if (static_cast<int>(status->code()) == canonical_code) return;
  ErrorSpaceAndCode info = GetErrorSpaceAndCode(*status);
  if (const auto* table = std::get_if<const ErrorSpace*>(&info.space)) {
    if (*table == &kGenericSpace) return;
  } else if (std::get<std::string>(info.space) == kGenericSpaceName) {
    return;
  }
  absl::StatusCode code = canonical_code == 0
                              ? info.Resolve()->CanonicalCode(info.code)
                              : static_cast<absl::StatusCode>(canonical_code);
  absl::Status result =
      MakeStatus(ErrorCanonicalCode(code), status->message(), SourceLocation());
  CopyPayloadsAndLocations(*status, &result,
                           /*include_error_space_payload=*/true);
  *status = std::move(result);
}

// The space payload prints as "<space name>::<code string>"; an unregistered name prints as, for
// example, "UnknownErrorSpace::UNKNOWN (code=7)". A malformed space payload, or a type missing
// from the generated pool, gives nullopt.
absl::optional<std::string> FormatStatusPayload(absl::string_view type_url,
                                                const absl::Cord& payload) {
  if (type_url == kErrorSpacePayloadUrl) {
    absl::optional<ParsedErrorSpacePayload> parsed =
        ParseErrorSpacePayload(payload);
    if (!parsed) return absl::nullopt;
    const ErrorSpace* space = FindErrorSpace(parsed->space);
    if (space == nullptr) space = &kUnknownSpace;
    return absl::StrCat(space->SpaceName(), "::", space->String(parsed->code));
  }
  if (type_url == kMessageSetPayloadUrl) return FormatMessageSet(payload);
  return FormatLinkedMessage(type_url, payload);
}

}  // namespace util
