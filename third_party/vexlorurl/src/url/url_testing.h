// Helpers shared by the URL library's tests.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_URL_TESTING_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_URL_TESTING_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "third_party/vexlorurl/src/url/canon_output.h"
#include "third_party/vexlorurl/src/url/make_canonical.h"
#include "third_party/vexlorurl/src/url/text_range.h"
#include "third_party/vexlorurl/src/url/url_layout.h"

namespace url::testing_support {

// The input text in a heap block of exactly its size, so that the address
// sanitizer catches any read past either end.
class ExactBuffer {
 public:
  explicit ExactBuffer(const std::string& text)
      : size_(static_cast<int32_t>(text.size())),
        bytes_(new char[text.empty() ? 1 : text.size()]) {
    if (!text.empty()) std::memcpy(bytes_.get(), text.data(), text.size());
  }
  const char* data() const { return bytes_.get(); }
  int32_t size() const { return size_; }
  TextRange range() const { return TextRange(0, size_); }

 private:
  int32_t size_;
  std::unique_ptr<char[]> bytes_;
};

// A whole-URL canonicalization: validity, text and components.
struct CanonicalResult {
  bool valid = false;
  std::string text;
  UrlLayout layout;
};

inline CanonicalResult Canonicalize(const char* data, int32_t size) {
  CanonicalResult result;
  StdStringCanonOutput out(&result.text);
  result.valid = MakeCanonical(data, size, &out, &result.layout);
  out.Finish();
  return result;
}

inline CanonicalResult Canonicalize(const std::string& input) {
  return Canonicalize(input.data(), static_cast<int32_t>(input.size()));
}

// Long inputs are cut in failure messages.
inline std::string Shown(const std::string& input) {
  return ::testing::PrintToString(
      input.size() > 200 ? input.substr(0, 200) + "..." : input);
}

}  // namespace url::testing_support

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_URL_TESTING_H_
