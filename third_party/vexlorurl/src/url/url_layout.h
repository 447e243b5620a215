// url::UrlLayout: the components record of one URL -- where its scheme,
// username, password, host, port, path, query and fragment lie within the URL
// text -- plus, for a "filesystem" URL, an exclusively owned record of the URL
// nested inside it.
//
// Ranges never include delimiters ("://", ":", "@", "?", "#"), except that the
// path includes its leading "/". Copying deep-copies the inner record. A plain
// value; not synchronized.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_URL_LAYOUT_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_URL_LAYOUT_H_

#include <cstdint>
#include <memory>

#include "third_party/vexlorurl/src/url/text_range.h"

namespace url {

class UrlLayout {
 public:
  // Component numbers, in the order the components appear in a URL.
  enum ComponentType : int {
    kScheme = 0,
    kUsername = 1,
    kPassword = 2,
    kHost = 3,
    kPort = 4,
    kPath = 5,
    kQuery = 6,
    kFragment = 7,
  };
  static constexpr int kComponentCount = 8;

  UrlLayout() = default;
  UrlLayout(const UrlLayout& other);
  UrlLayout& operator=(const UrlLayout& other);
  UrlLayout(UrlLayout&&) noexcept = default;
  UrlLayout& operator=(UrlLayout&&) noexcept = default;
  ~UrlLayout() = default;

  // The component numbered `type` (0-7).
  TextRange& component(int type);
  const TextRange& component(int type) const;

  // End of the fragment when present, otherwise the end of the last present
  // component.
  int32_t TotalLength() const;

  // Offset at which a component of `type` starts or would start; with
  // `include_delimiter`, a port or query starts at its ":" or "?".
  int32_t OffsetBefore(ComponentType type, bool include_delimiter) const;

  // The inner record of a "filesystem" URL, or null.
  const UrlLayout* inner_layout() const { return inner_.get(); }
  UrlLayout* mutable_inner_layout() { return inner_.get(); }
  void set_inner_layout(const UrlLayout& inner);
  void clear_inner_layout() { inner_.reset(); }

  TextRange scheme;
  TextRange username;
  TextRange password;
  TextRange host;
  TextRange port;
  TextRange path;
  TextRange query;
  TextRange fragment;

 private:
  std::unique_ptr<UrlLayout> inner_;
};

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_URL_LAYOUT_H_
