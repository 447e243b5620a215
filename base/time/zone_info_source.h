// The zone-data source of abseil's time-zone library.
//
// Linking this folder plugs ZoneInfoSourceFactory in as abseil's zone-info
// source factory (by static initialization, before any time-zone lookup).
// It adds to abseil's own loader the alias "Etc/Unknown" (loaded as
// "Etc/GMT") and a last resort: the data of America/Los_Angeles compiled into
// the program, used with a warning when the system offers none (also under
// the name "crit:America/Los_Angeles").
#ifndef BASE_TIME_ZONE_INFO_SOURCE_H_
#define BASE_TIME_ZONE_INFO_SOURCE_H_

#include <functional>
#include <memory>
#include <string>

#include "absl/time/internal/cctz/include/cctz/zone_info_source.h"

namespace base {

using ZoneInfoSource = absl::time_internal::cctz::ZoneInfoSource;

// Returns the data source for zone `name`, or null when no source has it.
// `default_factory` is abseil's own loader. Thread-safe; the returned source
// is owned by the caller.
std::unique_ptr<ZoneInfoSource> ZoneInfoSourceFactory(
    const std::string& name,
    const std::function<std::unique_ptr<ZoneInfoSource>(const std::string&)>&
        default_factory);

}  // namespace base

#endif  // BASE_TIME_ZONE_INFO_SOURCE_H_
