// The logger of the oru layer: stream-style entries with a source location
// and a severity, written one line each to standard error through
// oru::port::LogEntryWriter; the fatal checks ORU_CHECK and
// ORU_CHECK_NOTNULL; and the stack dump that follows every fatal entry.
//
//   ORU_LOG(WARNING) << "Duplicate request ID detected, ignoring.";
//   ORU_CHECK(handle != 0) << "Couldn't open a session.";
//   Worker* worker = ORU_CHECK_NOTNULL("'worker' Must be non NULL", w);
//
// A line reads "WARNING [file.cc:12] message". A FATAL entry is followed by
// an entry "Dumping stack:" with one line per frame of the caller's stack,
// then a breakpoint trap (SIGTRAP), which ends the process; should the trap
// be ignored or a debugger let the process go on, it aborts.
// A failed ORU_CHECK_NOTNULL ends the process with abort(). DFATAL entries
// are written like any other and the process goes on.
//
// Any thread may log; a process-wide mutex makes each entry and each stack
// dump one uninterrupted write. The macros carry the ORU_ prefix so that
// they can sit beside the program's other logging macros.
#ifndef GEO_RENDER_ORU_BASE_LOGGING_H_
#define GEO_RENDER_ORU_BASE_LOGGING_H_

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oru::port {

// Where log entries go. Write may be called from any thread, but never
// concurrently (the logger serializes calls).
class LogEntryWriter {
 public:
  virtual ~LogEntryWriter() = default;
  virtual void Write(int32_t severity, const std::string& message) = 0;
};

}  // namespace oru::port

namespace oru::base {

namespace severity {
inline constexpr int32_t INFO = 0;
inline constexpr int32_t WARNING = 1;
inline constexpr int32_t ERROR = 2;
inline constexpr int32_t FATAL = 3;
inline constexpr int32_t DFATAL = 4;
}  // namespace severity

// "INFO" ... "DFATAL" for 0 to 4, else "<Unknown severity>".
const char* GetSeverityName(int32_t severity);

// Writes "<severity name> <message>\n" to standard error.
class CerrLogEntryWriter : public port::LogEntryWriter {
 public:
  void Write(int32_t severity, const std::string& message) override;
};

// The process-wide writer, created on first use and deleted last at exit.
port::LogEntryWriter* GetDefaultLogEntryWriter();

// One entry: "[file:line] " and what is streamed in, written when the
// logger is destroyed. FATAL entries then dump the stack and trap.
class Logger {
 public:
  Logger(const char* file, int line, int32_t severity);
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;
  ~Logger();

  std::ostream& stream() { return stream_; }

 private:
  int32_t severity_;
  std::ostringstream stream_;
};

// As Logger, but after the entry and the stack dump the process aborts.
class FatalLogger {
 public:
  FatalLogger(const char* file, int line, int32_t severity);
  FatalLogger(const FatalLogger&) = delete;
  FatalLogger& operator=(const FatalLogger&) = delete;
  ~FatalLogger();

  std::ostream& stream() { return stream_; }

 private:
  int32_t severity_;
  std::ostringstream stream_;
};

// "<check> failed: expression='<expression>' ".
std::string CheckFailureText(std::string_view check,
                             std::string_view expression);

// The return addresses of the calling thread's stack (at most 62, the first
// inside Capture itself) and, once formatted, their symbols.
class StackTrace {
 public:
  static constexpr int kMaxFrames = 62;

  void Capture();
  // One line per frame but the first, numbered from #00:
  // "#03 pc 000055d7891b15bc  (Function+42)\n".
  std::string Format();

  const std::vector<uint64_t>& addresses() const { return addresses_; }

 private:
  std::vector<uint64_t> addresses_;
  std::vector<std::string> names_;
  std::vector<uint64_t> displacements_;
  // A third per-frame column, left empty here.
  std::vector<std::string> files_;
};

// Writes the entry "Dumping stack:\n<frames>\n" at `severity`.
void LogStackTrace(int32_t severity);

template <typename T>
T CheckNotNull(const char* file, int line, const char* description,
               T&& pointer) {
  if (pointer == nullptr) {
    FatalLogger(file, line, severity::FATAL).stream()
        << CheckFailureText("CHECK_NOTNULL", description);
  }
  return std::forward<T>(pointer);
}

}  // namespace oru::base

#define ORU_LOG(severity_name)                              \
  ::oru::base::Logger(__FILE__, __LINE__,                   \
                      ::oru::base::severity::severity_name) \
      .stream()

#define ORU_CHECK(condition)                                                \
  switch (0)                                                                \
  case 0:                                                                   \
  default:                                                                  \
    if (condition) {                                                        \
    } else                                                                  \
      ::oru::base::Logger(__FILE__, __LINE__, ::oru::base::severity::FATAL) \
              .stream()                                                     \
          << ::oru::base::CheckFailureText("CHECK", #condition)

#define ORU_CHECK_NOTNULL(description, pointer) \
  ::oru::base::CheckNotNull(__FILE__, __LINE__, description, (pointer))

#endif  // GEO_RENDER_ORU_BASE_LOGGING_H_
