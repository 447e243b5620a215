// url::TextRange: where one component of a URL lies within a text.
//
// len -1 means the component is absent (begin is then 0); len 0 means present
// and empty. A plain value; no ownership, no synchronization needed.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_TEXT_RANGE_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_TEXT_RANGE_H_

#include <cstdint>

namespace url {

struct TextRange {
  constexpr TextRange() = default;
  constexpr TextRange(int32_t b, int32_t l) : begin(b), len(l) {}

  // The range [begin, end).
  static constexpr TextRange FromBounds(int32_t begin, int32_t end) {
    return TextRange(begin, end - begin);
  }

  constexpr int32_t end() const { return begin + len; }
  constexpr bool is_present() const { return len != -1; }
  constexpr bool is_nonempty() const { return len > 0; }

  // Makes the component absent.
  constexpr void reset() {
    begin = 0;
    len = -1;
  }

  constexpr bool operator==(const TextRange& other) const {
    return begin == other.begin && len == other.len;
  }
  constexpr bool operator!=(const TextRange& other) const {
    return !(*this == other);
  }

  int32_t begin = 0;
  int32_t len = -1;
};

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_TEXT_RANGE_H_
