#include "base/time/zone_info_source.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "absl/base/internal/raw_logging.h"
#include "base/time/critical_zoneinfo.h"

namespace base {
namespace {

struct ZoneEntry {
  const char* name;
  const unsigned char* data;
  size_t size;
};

// A table sorted by name in byte order, searched by exact name.
struct ZoneTable {
  const ZoneEntry* begin;
  const ZoneEntry* end;

  bool empty() const { return begin == end; }

  const ZoneEntry* Find(std::string_view name) const {
    const ZoneEntry* it = std::lower_bound(
        begin, end, name, [](const ZoneEntry& e, std::string_view n) {
          return std::string_view(e.name) < n;
        });
    return it != end && std::string_view(it->name) == name ? it : nullptr;
  }
};

// Zones compiled in under "mem:" names, preferred over the system's data.
// None in this program.
constexpr ZoneTable kMemZones = {nullptr, nullptr};

// Zones that must load even without system data.
const ZoneEntry kCriticalZoneEntries[] = {
    {"America/Los_Angeles", base_time_internal::kAmericaLosAngelesTzif,
     base_time_internal::kAmericaLosAngelesTzifSize},
};
const ZoneTable kCriticalZones = {
    kCriticalZoneEntries,
    kCriticalZoneEntries + std::size(kCriticalZoneEntries)};

constexpr std::string_view kMemPrefix = "mem:";
constexpr std::string_view kCritPrefix = "crit:";

// Reads one table entry's static bytes; owns nothing.
class TableZoneInfoSource : public ZoneInfoSource {
 public:
  explicit TableZoneInfoSource(const ZoneEntry& entry)
      : cursor_(entry.data), end_(entry.data + entry.size) {}

  size_t Read(void* ptr, size_t size) override {
    size = std::min(size, static_cast<size_t>(end_ - cursor_));
    std::memcpy(ptr, cursor_, size);
    cursor_ += size;
    return size;
  }

  int Skip(size_t offset) override {
    cursor_ += std::min(offset, static_cast<size_t>(end_ - cursor_));
    return 0;
  }

  std::string Version() const override { return std::string(); }

 private:
  const unsigned char* cursor_;
  const unsigned char* const end_;
};

class MemZoneInfoSource final : public TableZoneInfoSource {
 public:
  using TableZoneInfoSource::TableZoneInfoSource;
};

class CriticalZoneInfoSource final : public TableZoneInfoSource {
 public:
  using TableZoneInfoSource::TableZoneInfoSource;
};

std::string_view WithoutPrefix(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) == prefix)
    name.remove_prefix(prefix.size());
  return name;
}

}  // namespace

std::unique_ptr<ZoneInfoSource> ZoneInfoSourceFactory(
    const std::string& name,
    const std::function<std::unique_ptr<ZoneInfoSource>(const std::string&)>&
        default_factory) {
  if (name == "Etc/Unknown") {
    return ZoneInfoSourceFactory("Etc/GMT", default_factory);
  }
  if (!kMemZones.empty()) {
    if (const ZoneEntry* e = kMemZones.Find(WithoutPrefix(name, kMemPrefix))) {
      return std::make_unique<MemZoneInfoSource>(*e);
    }
  }
  if (auto source = default_factory(name)) return source;
  if (const ZoneEntry* e =
          kCriticalZones.Find(WithoutPrefix(name, kCritPrefix))) {
    ABSL_RAW_LOG(WARNING, "Falling back to critical %s zoneinfo data", e->name);
    return std::make_unique<CriticalZoneInfoSource>(*e);
  }
  return nullptr;
}

}  // namespace base

// abseil's time-zone loader calls this hook for every zone it loads. The
// library's own definition is weak; this one replaces it. Constant
// initialization, so it is in place before any static constructor runs.
namespace absl {
ABSL_NAMESPACE_BEGIN
namespace time_internal {
namespace cctz_extension {

ZoneInfoSourceFactory zone_info_source_factory = base::ZoneInfoSourceFactory;

}  // namespace cctz_extension
}  // namespace time_internal
ABSL_NAMESPACE_END
}  // namespace absl
