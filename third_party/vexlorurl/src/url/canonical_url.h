// url::CanonicalUrl: the value type through which the program handles URLs.
//
// An object holds the canonical text of one URL, whether that text is a valid
// URL, where the URL's components lie within the text and, for a valid
// "filesystem" URL, a second object for the URL nested inside it (whose text is
// the whole outer text and whose components point at the nested URL). The type
// does no parsing of its own: construction from text, ResolveReference and
// WithReplacements run the canonicalizers (make_canonical.h, url_resolve.h,
// url_replace.h) and keep what they produce.
//
// Failure: nothing throws. A text that does not canonicalize gives an invalid
// object; text() then shows the empty string (the partial canonical output is
// kept but hidden), and the component accessors still read whatever the
// components record says, so check is_valid() first. A failed resolution gives
// an empty invalid URL.
//
// Ownership: an object owns its text, its components record and its inner URL;
// copying copies all three deeply. Moving leaves the source empty and invalid.
//
// Thread-safety: a plain value, not synchronized; concurrent reads of one
// object are safe. The only shared state is the empty string text() returns for
// invalid URLs, which is published once with an atomic compare-and-swap. The
// scheme registry the canonicalizers use is built under a once-only guard on
// first use.
#ifndef THIRD_PARTY_VEXLORURL_SRC_URL_CANONICAL_URL_H_
#define THIRD_PARTY_VEXLORURL_SRC_URL_CANONICAL_URL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "third_party/vexlorurl/src/url/text_range.h"
#include "third_party/vexlorurl/src/url/url_layout.h"
#include "third_party/vexlorurl/src/url/url_replace.h"

namespace url {

class CanonicalUrl {
 public:
  // Empty, invalid, every component absent.
  CanonicalUrl();

  // Canonicalizes `text` (8-bit, UTF-8 where not ASCII). Any text is accepted;
  // what does not canonicalize gives an invalid object.
  explicit CanonicalUrl(std::string_view text);

  // Adopts already canonical text: copies the first `length` bytes of
  // `canonical`, the layout (whose ranges must lie within those bytes) and the
  // validity flag, and builds the inner URL of a valid "filesystem" URL.
  CanonicalUrl(const char* canonical, int32_t length, const UrlLayout& layout,
               bool is_valid);

  CanonicalUrl(const CanonicalUrl& other);
  CanonicalUrl& operator=(const CanonicalUrl& other);
  CanonicalUrl(CanonicalUrl&& other) noexcept;
  CanonicalUrl& operator=(CanonicalUrl&& other) noexcept;
  ~CanonicalUrl();

  // The canonical text of a valid URL. For an invalid URL, the empty string
  // (one shared, never-freed string), unless its partial text is itself empty.
  const std::string& text() const;

  bool is_valid() const { return valid_; }

  // Where each component lies within the (possibly invalid) canonical text.
  const UrlLayout& components() const { return components_; }

  // The URL nested in a valid "filesystem" URL, else null. Owned by this
  // object.
  const CanonicalUrl* inner_url() const { return inner_url_.get(); }

  // Each component's bytes, the empty string when it is absent or empty. The
  // query and the fragment come without their "?" and "#". Validity is not
  // checked.
  std::string scheme() const { return ComponentText(components_.scheme); }
  std::string host() const { return ComponentText(components_.host); }
  std::string path() const { return ComponentText(components_.path); }
  std::string query() const { return ComponentText(components_.query); }
  std::string fragment() const { return ComponentText(components_.fragment); }

  // The URL that `reference` (relative or absolute, as in a link) points to
  // from here. Empty and invalid when this URL is invalid or the reference does
  // not resolve.
  CanonicalUrl ResolveReference(std::string_view reference) const;

  // This URL with the components named in `replacements` replaced; invalid when
  // this URL is invalid or the result does not canonicalize (then holding the
  // partial text).
  CanonicalUrl WithReplacements(const ReplacementSet& replacements) const;

  // Whether the scheme equals `lower_scheme` byte for byte (canonical schemes
  // are lower case; no case folding). An absent or empty scheme equals only "".
  // Validity plays no part.
  bool HasScheme(std::string_view lower_scheme) const;

  // The port number; else the scheme's default port (80 for "http", 443 for
  // "https"...); -1 when there is neither, -2 when the stored port is not a
  // number below 65536.
  int PortOrDefault() const;

  // Whether the host lies in the canonical `domain` (see
  // url::HostIsUnderDomain); for a "filesystem" URL, the nested URL's host.
  // False for an invalid URL.
  bool IsUnderDomain(std::string_view domain) const;

  // Ordered by canonical text, then validity (an invalid URL's partial text
  // counts).
  friend bool operator==(const CanonicalUrl& a, const CanonicalUrl& b) {
    return a.valid_ == b.valid_ && a.text_ == b.text_;
  }
  friend bool operator!=(const CanonicalUrl& a, const CanonicalUrl& b) {
    return !(a == b);
  }
  friend bool operator<(const CanonicalUrl& a, const CanonicalUrl& b) {
    const int order = a.text_.compare(b.text_);
    return order != 0 ? order < 0 : a.valid_ < b.valid_;
  }

 private:
  std::string ComponentText(const TextRange& range) const;

  // Builds the inner URL when the object is valid and its scheme is
  // "filesystem".
  void AttachInnerUrl();

  // Back to the default state.
  void Clear();

  std::string text_;
  bool valid_ = false;
  UrlLayout components_;
  std::unique_ptr<CanonicalUrl> inner_url_;
};

}  // namespace url

#endif  // THIRD_PARTY_VEXLORURL_SRC_URL_CANONICAL_URL_H_
