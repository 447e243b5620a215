// Test helpers for statuses built through this layer.
#ifndef THIRD_PARTY_QUORBIT_UTIL_STATUS_STATUS_TESTING_H_
#define THIRD_PARTY_QUORBIT_UTIL_STATUS_STATUS_TESTING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "third_party/quorbit/util/status/status_extension.h"

namespace util::status_testing {

// A source location as comparable text, so expectations can list them.
struct Location {
  std::string file;
  uint32_t line;
  bool operator==(const Location&) const = default;
};

// The source locations a status carries, oldest first.
inline std::vector<Location> Locations(const absl::Status& status) {
  std::vector<Location> out;
  for (SourceLocation l : GetSourceLocations(status)) {
    out.push_back({l.file_name(), l.line()});
  }
  return out;
}

}  // namespace util::status_testing

#endif  // THIRD_PARTY_QUORBIT_UTIL_STATUS_STATUS_TESTING_H_
