/*
 * Answers Windows process and memory queries by reading /proc text files. OpenProcess and
 * CreateToolhelp32Snapshot store a pid or a list of processes in the shared handle table, and
 * later calls look those objects up by handle again. A snapshot is read once, when it is created;
 * Process32FirstW resets its cursor and Process32NextW advances it. StatusField and StatFields
 * parse the text that the other functions read.
 */
#include "platform/win32/process.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/last_error.h"
#include "platform/win32/text.h"

namespace {

// Only the pid is stored; each later query reads /proc/<pid> afresh, so it fails once that process
// is gone.
struct ProcessObject : platform_win32::KernelObject {
  explicit ProcessObject(pid_t pid) : pid(pid) {}
  pid_t pid;
};

struct ProcessInfo {
  DWORD pid;
  DWORD parent;
  DWORD threads;
  std::wstring name;
};

// `next` indexes the entry that the next call returns; `mutex` guards it, since one handle may be
// used from several threads.
struct SnapshotObject : platform_win32::KernelObject {
  std::mutex mutex;
  std::vector<ProcessInfo> processes;
  size_t next = 0;
};

// Reads the whole file through the stream buffer, which also works for /proc files whose reported
// size is zero; nullopt when the file cannot be opened.
std::optional<std::string> ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of a "Key:   123 kB" line, or nullopt.
std::optional<uint64_t> StatusField(const std::string& text,
                                    std::string_view key) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    // The key must be followed directly by ':', so the key "Vm" does not match a "VmRSS:" line.
    if (line.size() > key.size() && line.substr(0, key.size()) == key &&
        line[key.size()] == ':') {
      // strtoull skips the blanks and stops at the unit, so "VmRSS:\t  2048 kB" gives 2048; a
      // field with no number gives 0, not nullopt.
      return std::strtoull(std::string(line.substr(key.size() + 1)).c_str(),
                           nullptr, 10);
    }
    pos = end + 1;
  }
  return std::nullopt;
}

// Fields of /proc/<pid>/stat after the command (which may hold spaces and
// parentheses, so it is skipped up to its last ')').
std::optional<std::vector<std::string>> StatFields(pid_t pid) {
  std::optional<std::string> text =
      ReadFileText("/proc/" + std::to_string(pid) + "/stat");
  if (!text) return std::nullopt;
  // The command may itself hold ')'. For "42 (a) b) S 1 ...", the last ')' leaves "S", "1", ...,
  // so stat field N (counting from 1) lands at index N - 3.
  const size_t close = text->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream in(text->substr(close + 1));
  std::vector<std::string> fields;
  std::string field;
  while (in >> field) fields.push_back(field);
  return fields;  // fields[0] is the state, fields[1] the parent id.
}

// The current-process pseudo-handle maps to this process's pid; an unknown handle, or a table
// object of another kind, gives -1.
pid_t ProcessOf(HANDLE handle) {
  if (handle == GetCurrentProcess()) return getpid();
  auto object = std::dynamic_pointer_cast<ProcessObject>(
      platform_win32::FindHandle(handle));
  return object ? object->pid : -1;
}

bool ProcessExists(pid_t pid) {
  std::optional<std::vector<std::string>> fields = StatFields(pid);
  return fields.has_value() && !fields->empty();
}

std::wstring ProcessName(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid);
  char target[4096];
  const ssize_t n = readlink((dir + "/exe").c_str(), target, sizeof(target));
  std::string name;
  if (n > 0) {
    std::string path(target, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";
    // A deleted executable's link ends in " (deleted)", which is cut off before the name is taken.
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) ==
            0) {
      path.resize(path.size() - deleted.size());
    }
    name = path.substr(path.rfind('/') + 1);
  } else if (std::optional<std::string> comm = ReadFileText(dir + "/comm")) {
    name = *comm;
    if (!name.empty() && name.back() == '\n') name.pop_back();
  }
  std::wstring wide = platform_win32::Utf8ToWide(name);
  // Truncated to MAX_PATH - 1 characters so that the terminator written in FillEntry still fits.
  if (wide.size() >= MAX_PATH) wide.resize(MAX_PATH - 1);
  return wide;
}

BOOL FillEntry(HANDLE snapshot, LPPROCESSENTRY32W entry, bool first) {
  auto object = std::dynamic_pointer_cast<SnapshotObject>(
      platform_win32::FindHandle(snapshot));
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (entry == nullptr || entry->dwSize != sizeof(PROCESSENTRY32W)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(object->mutex);
  if (first) object->next = 0;
  // At the end the cursor stays where it is, so every further Process32NextW also fails until
  // Process32FirstW resets it.
  if (object->next >= object->processes.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  const ProcessInfo& info = object->processes[object->next++];
  const DWORD size = entry->dwSize;
  *entry = PROCESSENTRY32W{};
  entry->dwSize = size;
  entry->th32ProcessID = info.pid;
  entry->th32ParentProcessID = info.parent;
  entry->cntThreads = info.threads;
  std::copy(info.name.begin(), info.name.end(), entry->szExeFile);
  entry->szExeFile[info.name.size()] = L'\0';
  return TRUE;
}

}  // namespace

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// The pseudo-handle is (HANDLE)-1, which HandleToFd rejects and CloseHandle ignores; ProcessOf
// maps it to getpid().
HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

HANDLE OpenProcess(DWORD desired_access, BOOL inherit_handle, DWORD pid) {
  // 0 and values beyond pid_t's positive range are refused before the cast, and so is a pid with
  // no readable /proc entry; on failure the call returns null.
  if (pid == 0 || pid > 0x7FFFFFFF || !ProcessExists(static_cast<pid_t>(pid))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return platform_win32::AddHandle(
      std::make_shared<ProcessObject>(static_cast<pid_t>(pid)));
}

BOOL K32GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters,
                             DWORD cb) {
  // The buffer is checked before the handle, so a short buffer fails with
  // ERROR_INSUFFICIENT_BUFFER even when the handle is also bad.
  if (counters == nullptr || cb < sizeof(PROCESS_MEMORY_COUNTERS)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const pid_t pid = ProcessOf(process);
  if (pid < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const std::string dir = "/proc/" + std::to_string(pid);
  std::optional<std::string> status = ReadFileText(dir + "/status");
  std::optional<std::vector<std::string>> stat = StatFields(pid);
  // Fields 10 and 12 of stat (minflt, majflt) sit at 7 and 9 after the name.
  if (!status || !stat || stat->size() < 10) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Turns a kB field into bytes, 0 when the field is missing: "VmRSS: 2048 kB" gives 2097152.
  auto kib = [&](std::string_view key) {
    return static_cast<SIZE_T>(StatusField(*status, key).value_or(0) * 1024);
  };
  // Anonymous resident memory plus swap stands for private, pagefile-backed memory: RssAnon 1000
  // kB and VmSwap 24 kB give 1048576 bytes.
  const SIZE_T private_bytes = kib("RssAnon") + kib("VmSwap");
  PROCESS_MEMORY_COUNTERS result{};
  result.cb = sizeof(PROCESS_MEMORY_COUNTERS);
  result.PageFaultCount =
      static_cast<DWORD>(std::strtoull((*stat)[7].c_str(), nullptr, 10) +
                         std::strtoull((*stat)[9].c_str(), nullptr, 10));
  result.PeakWorkingSetSize = kib("VmHWM");
  result.WorkingSetSize = kib("VmRSS");
  result.PagefileUsage = private_bytes;
  result.PeakPagefileUsage = private_bytes;
  *counters = result;
  // A caller that passes the larger EX struct also gets PrivateUsage, with cb set to the EX size.
  if (cb >= sizeof(PROCESS_MEMORY_COUNTERS_EX)) {
    auto* ex = reinterpret_cast<PROCESS_MEMORY_COUNTERS_EX*>(counters);
    ex->cb = sizeof(PROCESS_MEMORY_COUNTERS_EX);
    ex->PrivateUsage = private_bytes;
  }
  return TRUE;
}

BOOL GetPhysicallyInstalledSystemMemory(PULONGLONG total_kib) {
  // MemTotal is already in KiB, the unit the caller expects, so it is passed through unscaled.
  std::optional<std::string> meminfo = ReadFileText("/proc/meminfo");
  std::optional<uint64_t> total =
      meminfo ? StatusField(*meminfo, "MemTotal") : std::nullopt;
  if (total_kib == nullptr || !total) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *total_kib = *total;
  return TRUE;
}

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
  if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<std::string> meminfo = ReadFileText("/proc/meminfo");
  if (!meminfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto bytes = [&](std::string_view key) {
    return StatusField(*meminfo, key).value_or(0) * 1024;
  };
  const uint64_t total = bytes("MemTotal");
  // Clamped so the load stays within 0..100: a total of 8 GiB with 2 GiB available gives 100 - 25
  // = 75.
  const uint64_t available = std::min(bytes("MemAvailable"), total);
  status->dwMemoryLoad =
      total == 0 ? 0 : static_cast<DWORD>(100 - available * 100 / total);
  status->ullTotalPhys = total;
  status->ullAvailPhys = available;
  status->ullTotalPageFile = total + bytes("SwapTotal");
  status->ullAvailPageFile = available + bytes("SwapFree");
  // A 64-bit process's user address space (47 bits).
  status->ullTotalVirtual = uint64_t{1} << 47;
  status->ullAvailVirtual = status->ullTotalVirtual;
  if (std::optional<std::string> self = ReadFileText("/proc/self/status")) {
    const uint64_t used = StatusField(*self, "VmSize").value_or(0) * 1024;
    // The address space in use (VmSize) is taken off, clamped at zero; without /proc/self/status
    // the whole 2^47 is reported.
    status->ullAvailVirtual -= std::min(used, status->ullAvailVirtual);
  }
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD pid) {
  // Only process snapshots are built, and every process is listed whatever `pid` is.
  if ((flags & TH32CS_SNAPPROCESS) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  DIR* proc = opendir("/proc");
  if (proc == nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  auto snapshot = std::make_shared<SnapshotObject>();
  while (dirent* entry = readdir(proc)) {
    char* end;
    const unsigned long id = std::strtoul(entry->d_name, &end, 10);
    // Only all-digit names are processes: "self" leaves end at the start and "12x" leaves *end at
    // 'x', so both are skipped.
    if (*end != '\0' || end == entry->d_name || id == 0 || id > 0x7FFFFFFF) {
      continue;
    }
    // A process that ended since the listing is left out.
    std::optional<std::vector<std::string>> stat =
        StatFields(static_cast<pid_t>(id));
    // Index 17 (stat field 20, the thread count) must exist; index 1 is the parent id.
    if (!stat || stat->size() < 18) continue;
    snapshot->processes.push_back(ProcessInfo{
        static_cast<DWORD>(id),
        static_cast<DWORD>(std::strtoul((*stat)[1].c_str(), nullptr, 10)),
        static_cast<DWORD>(std::strtoul((*stat)[17].c_str(), nullptr, 10)),
        ProcessName(static_cast<pid_t>(id))});
  }
  closedir(proc);
  // readdir order is unspecified, so the entries are sorted by pid.
  std::sort(
      snapshot->processes.begin(), snapshot->processes.end(),
      [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
  return platform_win32::AddHandle(std::move(snapshot));
}

BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return FillEntry(snapshot, entry, true);
}

BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return FillEntry(snapshot, entry, false);
}
