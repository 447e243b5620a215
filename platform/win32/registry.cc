/*
 * Keeps each registry key as a directory under a per-hive root, with the key's values in one
 * binary file inside it. ResolveKey turns a hive or open handle plus a backslash path into that
 * directory. NewKey hands out heap handles tracked in a mutex-guarded live set, which CheckKey and
 * RegCloseKey consult so stale or doubly closed handles are refused rather than dereferenced.
 * Reads load and parse the whole values file; RegSetValueExW loads, edits and rewrites it under a
 * per-key file lock, writing a temporary file and renaming it over the old one.
 */
#include "platform/win32/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/text.h"

// A handle points at one of these and is valid only while it is in LiveKeys; dir is copied out
// under KeysMutex before use.
struct HKEY__ {
  std::string dir;  // The key's directory in the store.
  REGSAM access;
};

namespace {

constexpr char kMagic[8] = {'K', 'S', 'R', 'E', 'G', '0', '1', '\n'};
constexpr char kValuesFile[] = "/.values";
constexpr char kLockFile[] = "/.lock";

struct Value {
  std::string name;  // UTF-8, as first written.
  DWORD type;
  std::string data;
};

// Both are allocated once and never destroyed, so calls made while static objects are torn down at
// exit still find them.
std::mutex& KeysMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
std::set<HKEY>& LiveKeys() {
  static auto* keys = new std::set<HKEY>;
  return *keys;
}

// Takes the first of the three settings that is an absolute path; a relative or unset one is
// skipped, and with none ResolveKey reports ERROR_FILE_NOT_FOUND.
std::optional<std::string> StoreRoot() {
  const char* dir = std::getenv("KS_REGISTRY_DIR");
  if (dir != nullptr && dir[0] == '/') return std::string(dir);
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') {
    return std::string(config) + "/kestrune/registry";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/.config/kestrune/registry";
  }
  return std::nullopt;
}

// Lowers ASCII letters only; other bytes, including each byte of a multi-byte UTF-8 character,
// pass unchanged, so such letters match only in the same case.
std::string Fold(std::string_view utf8) {
  std::string out(utf8);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// One key name as a directory name: folded, and escaped so that no name
// can be "." or "..", contain '/', or collide with the store's own files.
std::string EncodeName(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : Fold(utf8)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
        c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      // Example: "Foo.Bar" becomes "foo%2ebar", each escaped byte written as '%' plus two
      // lowercase hex digits.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The directory of `sub_key` below `key`, or an error code.
LSTATUS ResolveKey(HKEY key, LPCWSTR sub_key, std::string* dir) {
  std::string base;
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
    std::optional<std::string> root = StoreRoot();
    if (!root) return ERROR_FILE_NOT_FOUND;
    base = *root + (key == HKEY_CURRENT_USER ? "/HKCU" : "/HKLM");
  } else {
    // The handle lookup and the copy of dir both happen under the lock, so a concurrent
    // RegCloseKey cannot free the key in between.
    std::lock_guard<std::mutex> lock(KeysMutex());
    if (key == nullptr || !LiveKeys().contains(key)) {
      return ERROR_INVALID_HANDLE;
    }
    base = key->dir;
  }
  const std::string path =
      platform_win32::WideToUtf8(sub_key == nullptr ? L"" : sub_key);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      base += '/';
      base += EncodeName(std::string_view(path).substr(start, end - start));
    }
    start = end + 1;
  }
  *dir = std::move(base);
  return ERROR_SUCCESS;
}

HKEY NewKey(std::string dir, REGSAM access) {
  // Access is kept as given, extra bits such as the WOW64 view flags included; CheckKey tests only
  // the bits a call needs.
  HKEY key = new HKEY__{std::move(dir), access};
  std::lock_guard<std::mutex> lock(KeysMutex());
  LiveKeys().insert(key);
  return key;
}

LSTATUS CheckKey(HKEY key, REGSAM needed, std::string* dir) {
  std::lock_guard<std::mutex> lock(KeysMutex());
  if (key == nullptr || !LiveKeys().contains(key)) {
    return ERROR_INVALID_HANDLE;
  }
  // Every needed bit must be present: KEY_READ (0x20019) has KEY_QUERY_VALUE (0x1) but not
  // KEY_SET_VALUE (0x2), so a reader cannot write.
  if ((key->access & needed) != needed) return ERROR_ACCESS_DENIED;
  *dir = key->dir;
  return ERROR_SUCCESS;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectories(const std::string& path) {
  // Creates each prefix that ends at a '/', then the whole path, with mode 0700: "/a/b" makes "/a"
  // and then "/a/b". i starts at 1, so the root is never tried. EEXIST is tolerated, and the final
  // check rejects a path whose last part exists as a non-directory.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      const std::string prefix = path.substr(0, i);
      if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return IsDirectory(path);
}

// Four bytes, least significant first, matching AppendU32.
uint32_t ReadU32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

void AppendU32(uint32_t v, std::string& out) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Parses a key's file. Every length is checked against the bytes that are
// actually there before anything is allocated for it.
bool ParseValues(const std::string& bytes, std::vector<Value>* values) {
  if (bytes.size() < sizeof(kMagic) + 4 ||
      std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) {
    return false;
  }
  size_t pos = sizeof(kMagic);
  const uint32_t count = ReadU32(bytes.data() + pos);
  pos += 4;
  // pos never passes bytes.size(), so the subtractions cannot wrap; a length larger than what
  // remains fails before assign copies anything.
  auto take = [&](std::string* out) {
    if (bytes.size() - pos < 4) return false;
    const uint32_t n = ReadU32(bytes.data() + pos);
    pos += 4;
    if (bytes.size() - pos < n) return false;
    out->assign(bytes, pos, n);
    pos += n;
    return true;
  };
  // count sizes nothing: each entry consumes at least 12 bytes, so a huge count runs out of bytes
  // and fails.
  for (uint32_t i = 0; i < count; ++i) {
    Value value;
    if (!take(&value.name)) return false;
    if (bytes.size() - pos < 4) return false;
    value.type = ReadU32(bytes.data() + pos);
    pos += 4;
    if (!take(&value.data)) return false;
    values->push_back(std::move(value));
  }
  // Trailing bytes after the last entry count as damage.
  return pos == bytes.size();
}

// Layout: the magic, the value count, then for each value its name length and name, type, data
// length and data; every number is four bytes, little-endian.
std::string SerializeValues(const std::vector<Value>& values) {
  std::string out(kMagic, sizeof(kMagic));
  AppendU32(static_cast<uint32_t>(values.size()), out);
  for (const Value& value : values) {
    AppendU32(static_cast<uint32_t>(value.name.size()), out);
    out += value.name;
    AppendU32(value.type, out);
    AppendU32(static_cast<uint32_t>(value.data.size()), out);
    out += value.data;
  }
  return out;
}

// Loads the values of the key in `dir`; a key without a file has none.
LSTATUS LoadValues(const std::string& dir, std::vector<Value>* values) {
  if (!IsDirectory(dir)) return ERROR_FILE_NOT_FOUND;
  // Non-blocking, so a store file replaced by a FIFO cannot hang the call;
  // anything but a regular file is damage.
  const int fd =
      open((dir + kValuesFile).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // Any open failure other than a missing file is reported as ERROR_ACCESS_DENIED.
  if (fd < 0) return errno == ENOENT ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return ERROR_BADDB;
  }
  std::string bytes;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof(buffer))) > 0) bytes.append(buffer, n);
  close(fd);
  // A read error makes the whole file count as damaged.
  if (n < 0) return ERROR_BADDB;
  return ParseValues(bytes, values) ? ERROR_SUCCESS : ERROR_BADDB;
}

// Loops over short writes and retries EINTR; a write of zero bytes ends in failure instead of
// spinning.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

LSTATUS StoreValues(const std::string& dir, const std::vector<Value>& values) {
  const std::string target = dir + kValuesFile;
  // The temporary name carries the pid and thread id, so concurrent writers never share one. fsync
  // before rename makes the renamed file hold all its bytes, and rename replaces the old file in
  // one step, so readers see either the old contents or the new.
  const std::string temp = target + ".tmp" + std::to_string(getpid()) + "." +
                           std::to_string(gettid());
  const int fd =
      open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return ERROR_ACCESS_DENIED;
  const bool written = WriteAll(fd, SerializeValues(values)) && fsync(fd) == 0;
  close(fd);
  // On any failure the temporary file is removed and the old values file is left as it was.
  if (!written || rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

// Returns the first value whose folded name matches; the stored name keeps its original case.
Value* FindValue(std::vector<Value>& values, const std::string& name) {
  const std::string folded = Fold(name);
  for (Value& value : values) {
    if (Fold(value.name) == folded) return &value;
  }
  return nullptr;
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM access,
                      PHKEY result) {
  // result is checked and then cleared, so every later failure leaves the caller's handle null.
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string dir;
  if (LSTATUS status = ResolveKey(key, sub_key, &dir); status != 0) {
    return status;
  }
  if (!IsDirectory(dir)) return ERROR_FILE_NOT_FOUND;
  *result = NewKey(std::move(dir), access);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved,
                        LPWSTR class_name, DWORD options, REGSAM access,
                        const SECURITY_ATTRIBUTES* security, PHKEY result,
                        LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string dir;
  if (LSTATUS status = ResolveKey(key, sub_key, &dir); status != 0) {
    return status;
  }
  // Whether the key existed is decided before anything is created, for the disposition;
  // MakeDirectories also creates any missing parent keys.
  const bool existed = IsDirectory(dir);
  if (!existed && !MakeDirectories(dir)) return ERROR_ACCESS_DENIED;
  if (disposition != nullptr) {
    *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  }
  *result = NewKey(std::move(dir), access);
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved,
                         LPDWORD type, LPBYTE data, LPDWORD size) {
  std::string dir;
  if (LSTATUS status = CheckKey(key, KEY_QUERY_VALUE, &dir); status != 0) {
    return status;
  }
  // A buffer with no size to bound it is refused before the file is read.
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  std::vector<Value> values;
  if (LSTATUS status = LoadValues(dir, &values); status != 0) return status;
  const Value* value = FindValue(
      values, platform_win32::WideToUtf8(value_name ? value_name : L""));
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  // type is stored even when the call then returns ERROR_MORE_DATA.
  if (type != nullptr) *type = value->type;
  const auto needed = static_cast<DWORD>(value->data.size());
  if (data == nullptr) {
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
  }
  // Too small: only the needed size is reported, and data is left untouched.
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed > 0) std::memcpy(data, value->data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD size) {
  std::string dir;
  if (LSTATUS status = CheckKey(key, KEY_SET_VALUE, &dir); status != 0) {
    return status;
  }
  if (data == nullptr && size > 0) return ERROR_INVALID_PARAMETER;
  if (!IsDirectory(dir)) return ERROR_FILE_NOT_FOUND;
  // The lock orders whole read-modify-write cycles between threads and
  // processes; readers need none, since a file is replaced by rename.
  const int lock_fd =
      open((dir + kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return ERROR_ACCESS_DENIED;
  // Blocks until no other thread or process holds the lock, retrying when a signal interrupts the
  // wait.
  while (flock(lock_fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::vector<Value> values;
  LSTATUS status = LoadValues(dir, &values);
  // If the file cannot be loaded, for example with ERROR_BADDB, nothing is written, so a damaged
  // file is never replaced with a partial list.
  if (status == ERROR_SUCCESS) {
    const std::string name =
        platform_win32::WideToUtf8(value_name ? value_name : L"");
    std::string bytes;
    if (size > 0) bytes.assign(reinterpret_cast<const char*>(data), size);
    // An existing value keeps its stored name, so a later write using other case changes only the
    // type and data.
    if (Value* value = FindValue(values, name)) {
      value->type = type;
      value->data = std::move(bytes);
    } else {
      values.push_back(Value{name, type, std::move(bytes)});
    }
    status = StoreValues(dir, values);
  }
  close(lock_fd);  // Releases the lock.
  return status;
}

LSTATUS RegCloseKey(HKEY key) {
  {
    std::lock_guard<std::mutex> lock(KeysMutex());
    // The key leaves the live set before delete, so other threads stop finding it; a second close
    // fails here.
    if (LiveKeys().erase(key) == 0) return ERROR_INVALID_HANDLE;
  }
  delete key;
  return ERROR_SUCCESS;
}
