/*
 * Implements flags of the older style on top of the Abseil flag registry. Each flag wraps a
 * caller's current-value variable and default variable, knows its type only from a type-name
 * string, and reaches values through the matching type operations. RegisterCommandLineV1Flag
 * creates a flag, indexes it by the current variable's address and registers it with Abseil.
 * Validators can then be attached by that address, and Abseil can parse, save and restore the
 * flag. One mutex per flag guards its bits, its validator and its change counter, and Restore uses
 * the counter to skip copying an unchanged value.
 */
#include "base/commandlineflags.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/internal/fast_type_id.h"
#include "absl/flags/internal/registry.h"
#include "absl/flags/usage_config.h"
#include "absl/strings/str_cat.h"
#include "base/log/log.h"

namespace base {
namespace {

using absl::flags_internal::FlagOp;
using absl::flags_internal::FlagOpFn;
using Type = CommandLineV1Flag::Type;

// Type operations of a flag whose type the layer does not know: nothing can
// be copied or parsed, and the value prints as empty.
struct UnknownFlagValue {};
// Allocation hands out the address of one shared static byte, not heap memory; every other
// operation except the type id returns null.
void* UnknownTypeOps(FlagOp op, const void*, void*, void*) {
  static char placeholder;
  switch (op) {
    case FlagOp::kAlloc:
      return &placeholder;
    case FlagOp::kFastTypeId:
      // A type id of its own keeps unknown-type flags from matching any real type.
      return const_cast<void*>(
          absl::base_internal::FastTypeId<UnknownFlagValue>());
    default:
      return nullptr;  // includes kParse: failure
  }
}

// A temporary copy of a flag value, freed with the type operations.
class FlagValue {
 public:
  // Copies from through the type operations; the destructor frees the copy, so a temporary parsed
  // value is released on every return path.
  FlagValue(FlagOpFn ops, const void* from)
      : ops_(ops), value_(absl::flags_internal::Clone(ops, from)) {}
  FlagValue(const FlagValue&) = delete;
  FlagValue& operator=(const FlagValue&) = delete;
  ~FlagValue() { absl::flags_internal::Delete(ops_, value_); }
  void* get() const { return value_; }

 private:
  const FlagOpFn ops_;
  void* const value_;
};

// Only the part after the last ':' is compared, so "std::string" maps to kString; any other name,
// such as "int32_t" or "float", gives kUnknown.
Type TypeFromName(absl::string_view type_name) {
  const size_t colon = type_name.rfind(':');
  if (colon != absl::string_view::npos) type_name.remove_prefix(colon + 1);
  if (type_name == "bool") return Type::kBool;
  if (type_name == "int32") return Type::kInt32;
  if (type_name == "int64") return Type::kInt64;
  if (type_name == "uint64") return Type::kUint64;
  if (type_name == "double") return Type::kDouble;
  if (type_name == "string") return Type::kString;
  return Type::kUnknown;
}

const char* TypeName(Type type) {
  switch (type) {
    case Type::kBool:
      return "bool";
    case Type::kInt32:
      return "int32";
    case Type::kInt64:
      return "int64";
    case Type::kUint64:
      return "uint64";
    case Type::kDouble:
      return "double";
    case Type::kString:
      return "string";
    case Type::kUnknown:
      break;
  }
  // kUnknown has no name, and ParseInto then leaves the type out of its message.
  return nullptr;
}

FlagOpFn OpsFor(Type type) {
  using absl::flags_internal::FlagOps;
  switch (type) {
    case Type::kBool:
      return &FlagOps<bool>;
    case Type::kInt32:
      return &FlagOps<int32_t>;
    case Type::kInt64:
      return &FlagOps<int64_t>;
    case Type::kUint64:
      return &FlagOps<uint64_t>;
    case Type::kDouble:
      return &FlagOps<double>;
    case Type::kString:
      return &FlagOps<std::string>;
    case Type::kUnknown:
      break;
  }
  // Unknown types get the operations above, so every parse of them fails.
  return &UnknownTypeOps;
}

// Values of unknown types count as equal.
bool ValuesDiffer(Type type, const void* a, const void* b) {
  switch (type) {
    case Type::kBool:
      return std::memcmp(a, b, sizeof(bool)) != 0;
    case Type::kInt32:
      return std::memcmp(a, b, sizeof(int32_t)) != 0;
    case Type::kInt64:
      return std::memcmp(a, b, sizeof(int64_t)) != 0;
    case Type::kUint64:
      return std::memcmp(a, b, sizeof(uint64_t)) != 0;
    // Doubles compare by value rather than by bytes, so 0.0 and -0.0 count as equal.
    case Type::kDouble:
      return *static_cast<const double*>(a) != *static_cast<const double*>(b);
    case Type::kString:
      return *static_cast<const std::string*>(a) !=
             *static_cast<const std::string*>(b);
    case Type::kUnknown:
      break;
  }
  return false;
}

// Legacy flags by the address of their current-value variable.
class LegacyRegistry {
 public:
  static LegacyRegistry& Get() {
    // Allocated once and never destroyed, so lookups stay valid during static destruction.
    static LegacyRegistry* const registry = new LegacyRegistry;
    return *registry;
  }

  void Add(const void* current, CommandLineV1Flag* flag) {
    absl::MutexLock lock(&mu_);
    // Duplicates are not checked: a second flag on the same address is appended, and Find returns
    // the first one added.
    buckets_[Bucket(current)].push_back({current, flag});
  }

  CommandLineV1Flag* Find(const void* current) {
    absl::MutexLock lock(&mu_);
    for (const Entry& e : buckets_[Bucket(current)]) {
      if (e.current == current) return e.flag;
    }
    return nullptr;
  }

 private:
  static constexpr size_t kBuckets = 163;
  struct Entry {
    const void* current;
    CommandLineV1Flag* flag;
  };
  // Example: an address of 4096 goes to bucket 4096 % 163 = 21.
  static size_t Bucket(const void* p) {
    return reinterpret_cast<uintptr_t>(p) % kBuckets;
  }

  absl::Mutex mu_;
  std::vector<Entry> buckets_[kBuckets] ABSL_GUARDED_BY(mu_);
};

template <typename T>
bool RegisterTypedValidator(const void* variable, Type type,
                            bool (*fn)(const char*, T)) {
  // The address must belong to a registered flag whose type matches the validator's parameter
  // type, which Validate relies on when it casts the pointer back.
  CommandLineV1Flag* flag = FindCommandLineV1Flag(variable);
  if (flag == nullptr || flag->type() != type) {
    LOG(WARNING) << "Ignoring RegisterValidateFunction() for flag pointer "
                 << variable << ": no flag found at that address";
    return false;
  }
  // The validator is stored without its type; Validate casts it back by the flag's type.
  return flag->SetValidator(reinterpret_cast<FlagValidator>(fn));
}

}  // namespace

// A null help becomes empty. An unknown type name is logged, but the flag is still built, with
// operations that reject every value.
CommandLineV1Flag::CommandLineV1Flag(const char* name, const char* type_name,
                                     const char* help, const char* filename,
                                     void* current, void* default_value)
    : name_(name),
      filename_(filename),
      type_(TypeFromName(type_name)),
      ops_(OpsFor(type_)),
      help_(help != nullptr ? help : ""),
      default_(default_value),
      current_(current) {
  if (type_ == Type::kUnknown) {
    LOG(ERROR) << "Unknown flag type '" << type_name << "'";
  }
}

std::string CommandLineV1Flag::Filename() const {
  return absl::flags_internal::GetUsageConfig().normalize_filename(filename_);
}

std::string CommandLineV1Flag::DefaultValue() const {
  absl::ReaderMutexLock lock(&mu_);
  return absl::flags_internal::Unparse(ops_, default_);
}

std::string CommandLineV1Flag::CurrentValue() const {
  absl::ReaderMutexLock lock(&mu_);
  return absl::flags_internal::Unparse(ops_, current_);
}

bool CommandLineV1Flag::IsModified() const {
  absl::ReaderMutexLock lock(&mu_);
  return modified_;
}

bool CommandLineV1Flag::IsDefaultValueValid() const {
  absl::ReaderMutexLock lock(&mu_);
  // Once modified, the default is reported valid without running the validator.
  return modified_ || Validate(default_);
}

bool CommandLineV1Flag::IsSpecifiedOnCommandLine() const {
  absl::ReaderMutexLock lock(&mu_);
  return on_command_line_;
}

absl::flags_internal::FlagFastTypeId CommandLineV1Flag::TypeId() const {
  // Derived from the type operations, so unknown types report the id of UnknownFlagValue.
  return absl::flags_internal::FastTypeId(ops_);
}

void CommandLineV1Flag::Read(void* dst) const {
  absl::ReaderMutexLock lock(&mu_);
  absl::flags_internal::CopyConstruct(ops_, current_, dst);
}

// Runs under the lock ParseFrom holds; this method only ever sets modified_, never clears it.
void CommandLineV1Flag::UpdateModified() {
  // Code may assign the current variable directly; a difference from the
  // default then counts as a modification.
  if (!modified_ && ValuesDiffer(type_, current_, default_)) modified_ = true;
}

// Every caller holds mu_, either for reading or through ParseFrom for writing; with no validator,
// every value passes.
bool CommandLineV1Flag::Validate(const void* value) const {
  const FlagValidator validator = validator_;
  if (validator == nullptr) return true;
  switch (type_) {
    case Type::kBool:
      return reinterpret_cast<bool (*)(const char*, bool)>(validator)(
          name_, *static_cast<const bool*>(value));
    case Type::kInt32:
      return reinterpret_cast<bool (*)(const char*, int32_t)>(validator)(
          name_, *static_cast<const int32_t*>(value));
    case Type::kInt64:
      return reinterpret_cast<bool (*)(const char*, int64_t)>(validator)(
          name_, *static_cast<const int64_t*>(value));
    case Type::kUint64:
      return reinterpret_cast<bool (*)(const char*, uint64_t)>(validator)(
          name_, *static_cast<const uint64_t*>(value));
    case Type::kDouble:
      return reinterpret_cast<bool (*)(const char*, double)>(validator)(
          name_, *static_cast<const double*>(value));
    case Type::kString:
      return reinterpret_cast<bool (*)(const char*, const std::string&)>(
          validator)(name_, *static_cast<const std::string*>(value));
    case Type::kUnknown:
      break;
  }
  // Reached only when a validator is set on a flag of unknown type, and the process stops here.
  LOG(FATAL) << "Flag '" << name_
             << "' of encapsulated type should not have a validator";
  return false;
}

bool CommandLineV1Flag::ParseInto(absl::string_view text, void* target,
                                  std::string& error) {
  // The new value starts as a copy of the default and is parsed and validated there. Only then is
  // it copied into target, so a rejected text leaves target unchanged.
  const FlagValue value(ops_, default_);
  std::string reason;
  if (!absl::flags_internal::Parse(ops_, text, value.get(), &reason)) {
    const char* type_name = TypeName(type_);
    // Example: text "x" on int32 flag "n" gives "Illegal value 'x' specified for int32 flag 'n'",
    // with the parser's reason appended after "; " when it gave one.
    error = absl::StrCat("Illegal value '", text, "' specified for",
                         type_name != nullptr ? " " : "",
                         type_name != nullptr ? type_name : "", " flag '",
                         name_, "'");
    if (!reason.empty()) absl::StrAppend(&error, "; ", reason);
    return false;
  }
  if (!Validate(value.get())) {
    error = absl::StrCat("Failed validation of new value '",
                         absl::flags_internal::Unparse(ops_, value.get()),
                         "' for flag '", name_, "'");
    return false;
  }
  // Each accepted change bumps counter_, which Restore compares to tell whether the value may have
  // moved since SaveState.
  ++counter_;
  absl::flags_internal::Copy(ops_, value.get(), target);
  return true;
}

bool CommandLineV1Flag::ParseFrom(absl::string_view value,
                                  absl::flags_internal::FlagSettingMode mode,
                                  absl::flags_internal::ValueSource source,
                                  std::string& error) {
  absl::MutexLock lock(&mu_);
  // Direct assignments to the variable are folded into modified_ before the mode decides anything.
  UpdateModified();
  switch (mode) {
    // Setting the default also sets the current value, unless the flag was already modified.
    case absl::flags_internal::SET_FLAGS_DEFAULT:
      if (!ParseInto(value, default_, error)) return false;
      if (!modified_) absl::flags_internal::Copy(ops_, default_, current_);
      return true;
    case absl::flags_internal::SET_FLAG_IF_DEFAULT:
      // Already modified: nothing is parsed and the call succeeds.
      if (modified_) return true;
      if (!ParseInto(value, current_, error)) return false;
      modified_ = true;
      return true;
    case absl::flags_internal::SET_FLAGS_VALUE:
      if (!ParseInto(value, current_, error)) return false;
      modified_ = true;
      // Only a value from the command line marks the flag as given there.
      if (source == absl::flags_internal::kCommandLine) on_command_line_ = true;
      return true;
  }
  return true;
}

bool CommandLineV1Flag::ValidateInputValue(absl::string_view value) const {
  absl::ReaderMutexLock lock(&mu_);
  // Parses and validates into a temporary only, so the flag is left unchanged.
  const FlagValue parsed(ops_, default_);
  std::string reason;
  return absl::flags_internal::Parse(ops_, value, parsed.get(), &reason) &&
         Validate(parsed.get());
}

bool CommandLineV1Flag::SetValidator(FlagValidator validator) {
  absl::MutexLock lock(&mu_);
  return SetValidatorLocked(validator);
}

bool CommandLineV1Flag::SetValidatorLocked(FlagValidator validator) {
  // Registering the same validator again succeeds without bumping counter_.
  if (validator == validator_) return true;
  // Setting a first validator or clearing one bumps counter_; replacing one validator with a
  // different one is refused.
  if (validator_ == nullptr || validator == nullptr) {
    validator_ = validator;
    ++counter_;
    return true;
  }
  LOG(WARNING) << "Ignoring SetValidator() for flag '" << name_
               << "': validate-fn already registered";
  return false;
}

std::unique_ptr<absl::flags_internal::FlagStateInterface>
CommandLineV1Flag::SaveState() {
  absl::MutexLock lock(&mu_);
  // The snapshot holds a clone of the current value, which V1FlagState's destructor frees, along
  // with the counter, the validator and both bits.
  return std::unique_ptr<V1FlagState>(
      new V1FlagState(this, counter_, validator_, modified_, on_command_line_,
                      absl::flags_internal::Clone(ops_, current_)));
}

V1FlagState::~V1FlagState() {
  absl::flags_internal::Delete(flag_->ops_, value_);
}

void V1FlagState::Restore() const {
  CommandLineV1Flag& flag = *flag_;
  bool restored = false;
  {
    absl::MutexLock lock(&flag.mu_);
    // The two bits are always restored; the value and the validator are restored only when the
    // counter moved or the values differ.
    flag.modified_ = modified_;
    flag.on_command_line_ = on_command_line_;
    if (flag.counter_ != counter_ ||
        ValuesDiffer(flag.type_, flag.current_, value_)) {
      absl::flags_internal::Copy(flag.ops_, value_, flag.current_);
      ++flag.counter_;
      flag.SetValidatorLocked(validator_);
      restored = true;
    }
  }
  // Validation runs after the lock is released because ValidateInputValue takes mu_ itself, and an
  // Abseil mutex cannot be locked again by its holder.
  if (!restored) return;
  const std::string value = absl::flags_internal::Unparse(flag.ops_, value_);
  if (!flag.ValidateInputValue(value)) {
    LOG(WARNING) << "Saved value " << value
                 << " did not pass validation for flag " << flag.name_;
  }
  LOG(INFO) << "Restore saved value of " << flag.name_ << " to: " << value;
}

CommandLineV1Flag* RegisterCommandLineV1Flag(
    const char* name, const char* type_name, const char* help,
    const char* filename, void* current, void* default_value) {
  // Indexed by the current variable's address before Abseil registration; the pointer returned is
  // the one both registries hold.
  auto* flag = new CommandLineV1Flag(name, type_name, help, filename, current,
                                     default_value);
  LegacyRegistry::Get().Add(current, flag);
  absl::flags_internal::RegisterCommandLineFlag(*flag, filename);
  return flag;
}

CommandLineV1Flag* FindCommandLineV1Flag(const void* current) {
  return LegacyRegistry::Get().Find(current);
}

// There is one overload per supported type, and each checks that the flag at this address has the
// matching type.
bool RegisterFlagValidator(const bool* flag, bool (*fn)(const char*, bool)) {
  return RegisterTypedValidator(flag, Type::kBool, fn);
}
bool RegisterFlagValidator(const int32_t* flag,
                           bool (*fn)(const char*, int32_t)) {
  return RegisterTypedValidator(flag, Type::kInt32, fn);
}
bool RegisterFlagValidator(const int64_t* flag,
                           bool (*fn)(const char*, int64_t)) {
  return RegisterTypedValidator(flag, Type::kInt64, fn);
}
bool RegisterFlagValidator(const uint64_t* flag,
                           bool (*fn)(const char*, uint64_t)) {
  return RegisterTypedValidator(flag, Type::kUint64, fn);
}
bool RegisterFlagValidator(const double* flag,
                           bool (*fn)(const char*, double)) {
  return RegisterTypedValidator(flag, Type::kDouble, fn);
}
bool RegisterFlagValidator(const std::string* flag,
                           bool (*fn)(const char*, const std::string&)) {
  return RegisterTypedValidator(flag, Type::kString, fn);
}

}  // namespace base
