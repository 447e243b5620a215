// Zone data compiled into the program for the time-zone source's last
// resort. Internal to base/time.
#ifndef BASE_TIME_CRITICAL_ZONEINFO_H_
#define BASE_TIME_CRITICAL_ZONEINFO_H_

#include <cstddef>

namespace base_time_internal {

extern const unsigned char kAmericaLosAngelesTzif[];
extern const size_t kAmericaLosAngelesTzifSize;

}  // namespace base_time_internal

#endif  // BASE_TIME_CRITICAL_ZONEINFO_H_
