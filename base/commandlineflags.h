// Legacy typed flags: flags declared in the older style, as a pair of plain
// variables (the current value and the default value) described by a type
// name, registered in abseil's flag registry so that they can be listed,
// read, set, validated, saved and restored like abseil flags.
//
//   static int32_t FLAGS_count = 7, FLAGS_nodefault_count = 7;
//   static base::FlagRegisterer count_registerer(
//       "count", "int32", "How many.", __FILE__, &FLAGS_count,
//       &FLAGS_nodefault_count);
//
// Supported type names (everything up to the last ':' is ignored, so
// "std::string" reads as "string"): bool, int32, int64, uint64, double,
// string. A flag of any other type is registered with an ERROR log; every
// parse of it fails and its value prints as empty.
//
// Registration happens during static initialization and never fails. The
// flag objects live until the process ends. Each flag's operations hold the
// flag's mutex, so flags may be used from any thread; code that assigns the
// variables directly must do so before other threads use the flag.
#ifndef BASE_COMMANDLINEFLAGS_H_
#define BASE_COMMANDLINEFLAGS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/flags/commandlineflag.h"
#include "absl/flags/internal/commandlineflag.h"
#include "absl/flags/internal/flag.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"

namespace base {

// A validator of any flag type, stored untyped; it is called as
// bool (*)(const char* flag_name, T value) for the flag's type T (const
// std::string& for strings). (void (*)() is the type every function pointer
// converts to and back without complaint.)
using FlagValidator = void (*)();

class V1FlagState;

// One legacy flag as abseil's registry sees it. Not copyable; never
// destroyed once registered.
class CommandLineV1Flag final : public absl::CommandLineFlag {
 public:
  // The value types the layer understands.
  enum class Type {
    kBool,
    kInt32,
    kInt64,
    kUint64,
    kDouble,
    kString,
    kUnknown
  };

  // All strings are static. `current` and `default_value` point to variables
  // of the type named by `type_name`; they are not owned.
  CommandLineV1Flag(const char* name, const char* type_name, const char* help,
                    const char* filename, void* current, void* default_value);
  CommandLineV1Flag(const CommandLineV1Flag&) = delete;
  CommandLineV1Flag& operator=(const CommandLineV1Flag&) = delete;

  // Sets the value, as abseil's CommandLineFlag::ParseFrom does (the
  // override below would hide it).
  bool ParseFrom(absl::string_view value, std::string* error) {
    return absl::CommandLineFlag::ParseFrom(value, error);
  }

  absl::string_view Name() const override { return name_; }
  std::string Filename() const override;
  std::string Help() const override { return help_; }
  bool IsRetired() const override { return false; }
  std::string DefaultValue() const override;
  std::string CurrentValue() const override;

  // True once the value was set, or found to differ from the default.
  bool IsModified() const;
  // True when modified, else the validator's verdict on the default value.
  bool IsDefaultValueValid() const;
  Type type() const { return type_; }

  // Installs `validator` (null removes it). Refuses, with a warning, to
  // replace one validator with another.
  bool SetValidator(FlagValidator validator);

 private:
  friend class V1FlagState;

  bool ParseFrom(absl::string_view value,
                 absl::flags_internal::FlagSettingMode mode,
                 absl::flags_internal::ValueSource source,
                 std::string& error) override;
  absl::flags_internal::FlagFastTypeId TypeId() const override;
  std::unique_ptr<absl::flags_internal::FlagStateInterface> SaveState()
      override;
  void Read(void* dst) const override;
  bool IsSpecifiedOnCommandLine() const override;
  bool ValidateInputValue(absl::string_view value) const override;
  void CheckDefaultValueParsingRoundtrip() const override {}

  // Parses `text` over a copy of the default and, when it passes
  // validation, stores it in `target`. Describes failures in `error`.
  bool ParseInto(absl::string_view text, void* target, std::string& error)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  bool Validate(const void* value) const ABSL_SHARED_LOCKS_REQUIRED(mu_);
  bool SetValidatorLocked(FlagValidator validator)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  void UpdateModified() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);

  const char* const name_;
  const char* const filename_;
  const Type type_;
  const absl::flags_internal::FlagOpFn ops_;
  const char* const help_;
  mutable absl::Mutex mu_;
  bool modified_ ABSL_GUARDED_BY(mu_) = false;
  bool on_command_line_ ABSL_GUARDED_BY(mu_) = false;
  void* const default_ ABSL_PT_GUARDED_BY(mu_);
  void* const current_ ABSL_PT_GUARDED_BY(mu_);
  int64_t counter_ ABSL_GUARDED_BY(mu_) = 0;
  FlagValidator validator_ ABSL_GUARDED_BY(mu_) = nullptr;
};

// The saved state of one legacy flag; restoring puts back its value, its
// bits and its validator.
class V1FlagState final : public absl::flags_internal::FlagStateInterface {
 public:
  ~V1FlagState() override;
  void Restore() const override;

 private:
  friend class CommandLineV1Flag;
  V1FlagState(CommandLineV1Flag* flag, int64_t counter, FlagValidator validator,
              bool modified, bool on_command_line, void* value)
      : flag_(flag),
        counter_(counter),
        validator_(validator),
        modified_(modified),
        on_command_line_(on_command_line),
        value_(value) {}

  CommandLineV1Flag* const flag_;
  const int64_t counter_;
  const FlagValidator validator_;
  const bool modified_;
  const bool on_command_line_;
  void* const value_;  // owned; freed with the flag's type operations
};

// Registers a legacy flag with abseil's registry and the legacy registry.
// Called once per flag at static initialization; the object is never freed.
CommandLineV1Flag* RegisterCommandLineV1Flag(
    const char* name, const char* type_name, const char* help,
    const char* filename, void* current, void* default_value);

// Registration as a static object.
class FlagRegisterer {
 public:
  FlagRegisterer(const char* name, const char* type_name, const char* help,
                 const char* filename, void* current, void* default_value)
      : flag_(RegisterCommandLineV1Flag(name, type_name, help, filename,
                                        current, default_value)) {}
  CommandLineV1Flag* flag() const { return flag_; }

 private:
  CommandLineV1Flag* flag_;
};

// The legacy flag whose current value lives at `current`, or null.
CommandLineV1Flag* FindCommandLineV1Flag(const void* current);

// Typed validator registration by the flag's variable. False when the
// variable belongs to no legacy flag or the flag refuses the validator.
bool RegisterFlagValidator(const bool* flag, bool (*fn)(const char*, bool));
bool RegisterFlagValidator(const int32_t* flag,
                           bool (*fn)(const char*, int32_t));
bool RegisterFlagValidator(const int64_t* flag,
                           bool (*fn)(const char*, int64_t));
bool RegisterFlagValidator(const uint64_t* flag,
                           bool (*fn)(const char*, uint64_t));
bool RegisterFlagValidator(const double* flag, bool (*fn)(const char*, double));
bool RegisterFlagValidator(const std::string* flag,
                           bool (*fn)(const char*, const std::string&));

}  // namespace base

#endif  // BASE_COMMANDLINEFLAGS_H_
