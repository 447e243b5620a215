// The URL value type.
#include "third_party/vexlorurl/src/url/canonical_url.h"

#include <atomic>
#include <limits>
#include <utility>

#include "third_party/vexlorurl/src/url/canon_output.h"
#include "third_party/vexlorurl/src/url/make_canonical.h"
#include "third_party/vexlorurl/src/url/scheme_registry.h"
#include "third_party/vexlorurl/src/url/url_parse.h"
#include "third_party/vexlorurl/src/url/url_resolve.h"
#include "third_party/vexlorurl/src/url/url_util.h"

namespace url {
namespace {

// Compared byte for byte against the scheme range; canonical schemes are lower case.
constexpr std::string_view kFileSystemScheme = "filesystem";

// Texts longer than this cannot be addressed with the library's 32-bit offsets;
// they are refused rather than cut short.
constexpr size_t kMaxInputLength =
    static_cast<size_t>(std::numeric_limits<int32_t>::max());

// The text every invalid URL shows. Published once with a compare-and-swap so
// that no initialization order or lock is involved; the thread that loses the
// race frees its copy. Never freed.
const std::string& SharedEmptyText() {
  static std::atomic<std::string*> shared{nullptr};
  // The acquire load pairs with the release half of the exchange below, so a thread that sees the
  // pointer also sees a fully built string.
  std::string* current = shared.load(std::memory_order_acquire);
  if (current != nullptr) return *current;
  auto* fresh = new std::string();
  // On failure, compare_exchange_strong stores the winner's pointer into `current`. That is why
  // the winner's string can be returned after the losing copy is deleted.
  if (shared.compare_exchange_strong(current, fresh, std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
    return *fresh;
  }
  delete fresh;
  return *current;
}

// The bytes of a component; empty when it is absent or empty. A layout handed
// to the adopting constructor might not fit its text: such a range reads as
// empty rather than past the end.
std::string_view ComponentView(const std::string& text,
                               const TextRange& range) {
  // The sum is formed in 64 bits so that begin + len cannot overflow int32; for example, begin
  // 2000000000 with len 500000000 is rejected instead of wrapping around.
  if (range.len <= 0 || range.begin < 0 ||
      static_cast<int64_t>(range.begin) + range.len >
          static_cast<int64_t>(text.size())) {
    return std::string_view();
  }
  return std::string_view(text).substr(static_cast<size_t>(range.begin),
                                       static_cast<size_t>(range.len));
}

bool RangeIs(const std::string& text, const TextRange& range,
             std::string_view value) {
  // The length is compared first because ComponentView turns an out-of-text range into an empty
  // view. Without this check, such a range would match an empty `value`.
  return range.len == static_cast<int32_t>(value.size()) &&
         ComponentView(text, range) == value;
}

}  // namespace

CanonicalUrl::CanonicalUrl() = default;

CanonicalUrl::CanonicalUrl(std::string_view text) {
  // A text that cannot be addressed leaves the default empty, invalid object.
  if (text.size() > kMaxInputLength) return;
  StdStringCanonOutput output(&text_);
  // MakeCanonical writes into text_ through `output` and fills components_; its result becomes the
  // validity, and the partial text is kept either way.
  valid_ = MakeCanonical(text.data(), static_cast<int32_t>(text.size()),
                         &output, &components_);
  // AttachInnerUrl reads text_ and its size, so it runs after Finish().
  output.Finish();
  AttachInnerUrl();
}

// A negative length copies nothing. The layout is not checked against the text here, which is why
// every read goes through ComponentView.
CanonicalUrl::CanonicalUrl(const char* canonical, int32_t length,
                           const UrlLayout& layout, bool is_valid)
    : text_(canonical, length > 0 ? static_cast<size_t>(length) : 0),
      valid_(is_valid),
      components_(layout) {
  AttachInnerUrl();
}

// Deep copy: the inner URL is copied into a new object, so each URL owns its own.
CanonicalUrl::CanonicalUrl(const CanonicalUrl& other)
    : text_(other.text_),
      valid_(other.valid_),
      components_(other.components_),
      inner_url_(other.inner_url_
                     ? std::make_unique<CanonicalUrl>(*other.inner_url_)
                     : nullptr) {}

CanonicalUrl& CanonicalUrl::operator=(const CanonicalUrl& other) {
  if (this == &other) return *this;
  text_ = other.text_;
  valid_ = other.valid_;
  components_ = other.components_;
  inner_url_ = other.inner_url_
                   ? std::make_unique<CanonicalUrl>(*other.inner_url_)
                   : nullptr;
  return *this;
}

CanonicalUrl::CanonicalUrl(CanonicalUrl&& other) noexcept
    : text_(std::move(other.text_)),
      valid_(other.valid_),
      components_(std::move(other.components_)),
      inner_url_(std::move(other.inner_url_)) {
  // A moved-from std::string is not guaranteed to be empty, so Clear() puts the source into the
  // default empty, invalid state.
  other.Clear();
}

CanonicalUrl& CanonicalUrl::operator=(CanonicalUrl&& other) noexcept {
  // Without this guard, a self-move would end in Clear() and wipe the object.
  if (this == &other) return *this;
  text_ = std::move(other.text_);
  valid_ = other.valid_;
  components_ = std::move(other.components_);
  inner_url_ = std::move(other.inner_url_);
  other.Clear();
  return *this;
}

CanonicalUrl::~CanonicalUrl() = default;

void CanonicalUrl::Clear() {
  text_.clear();
  valid_ = false;
  components_ = UrlLayout();
  inner_url_.reset();
}

void CanonicalUrl::AttachInnerUrl() {
  // Any earlier inner URL is dropped first, so a stale one never outlives a change of text or
  // validity.
  inner_url_.reset();
  const UrlLayout* inner_layout = components_.inner_layout();
  if (!valid_ || inner_layout == nullptr ||
      !RangeIs(text_, components_.scheme, kFileSystemScheme)) {
    return;
  }
  // The inner URL's text is the outer text up to TotalLength(); a length outside 0 to text_.size()
  // falls back to the whole text, so the copy never reads past text_.
  int32_t length = components_.TotalLength();
  if (length < 0 || static_cast<size_t>(length) > text_.size()) {
    length = static_cast<int32_t>(text_.size());
  }
  // The inner URL is built as valid through the adopting constructor, which runs AttachInnerUrl on
  // the inner layout in its turn.
  inner_url_ =
      std::make_unique<CanonicalUrl>(text_.data(), length, *inner_layout, true);
}

const std::string& CanonicalUrl::text() const {
  // A valid URL returns its own string, as does an invalid one whose partial text is empty; any
  // other invalid URL shows the shared empty string.
  if (valid_ || text_.empty()) return text_;
  return SharedEmptyText();
}

std::string CanonicalUrl::ComponentText(const TextRange& range) const {
  return std::string(ComponentView(text_, range));
}

CanonicalUrl CanonicalUrl::ResolveReference(std::string_view reference) const {
  // An invalid base or an unaddressable reference gives the default empty URL.
  if (!valid_ || reference.size() > kMaxInputLength) return CanonicalUrl();
  CanonicalUrl result;
  // Room for the usual result up front: the joins reserve only part of what
  // they write, and each growth of the string would be another allocation.
  result.text_.reserve(text_.size() + reference.size() + 8);
  StdStringCanonOutput output(&result.text_);
  if (!ResolveAgainst(text_.data(), static_cast<int32_t>(text_.size()),
                      components_, reference.data(),
                      static_cast<int32_t>(reference.size()), &output,
                      &result.components_)) {
    // On failure the partly written result is thrown away and an empty invalid URL is returned;
    // WithReplacements instead keeps partial text.
    return CanonicalUrl();
  }
  output.Finish();
  // Marked valid only after a successful resolution, and only then is an inner URL attached.
  result.valid_ = true;
  result.AttachInnerUrl();
  return result;
}

CanonicalUrl CanonicalUrl::WithReplacements(
    const ReplacementSet& replacements) const {
  if (!valid_) return CanonicalUrl();
  CanonicalUrl result;
  StdStringCanonOutput output(&result.text_);
  // The validity comes straight from ApplyReplacementSet, and the partial text is kept even when
  // it fails.
  result.valid_ = ApplyReplacementSet(
      text_.data(), static_cast<int32_t>(text_.size()), components_,
      replacements, &output, &result.components_);
  output.Finish();
  result.AttachInnerUrl();
  return result;
}

bool CanonicalUrl::HasScheme(std::string_view lower_scheme) const {
  // An absent or empty scheme has a length of 0 or less and matches only the empty name.
  if (components_.scheme.len <= 0) return lower_scheme.empty();
  return RangeIs(text_, components_.scheme, lower_scheme);
}

int CanonicalUrl::PortOrDefault() const {
  const std::string_view port = ComponentView(text_, components_.port);
  if (!port.empty()) {
    const int32_t number =
        ReadPort(port.data(), TextRange(0, static_cast<int32_t>(port.size())));
    // Any result other than kPortAbsent is returned as it is, including the value ReadPort gives
    // for a port that is not a number.
    if (number != kPortAbsent) return number;
  }
  const std::string_view scheme = ComponentView(text_, components_.scheme);
  const TextRange whole_scheme(0, static_cast<int32_t>(scheme.size()));
  // Only standard schemes have a default port; any other scheme gives -1.
  if (!HasStandardScheme(scheme.data(), whole_scheme)) return -1;
  return WellKnownPort(scheme.data(), whole_scheme.len);
}

bool CanonicalUrl::IsUnderDomain(std::string_view domain) const {
  if (!valid_) return false;
  // A "filesystem" URL with a nested URL is judged by the nested URL's host, not by the outer one.
  if (inner_url_ != nullptr &&
      RangeIs(text_, components_.scheme, kFileSystemScheme)) {
    return inner_url_->IsUnderDomain(domain);
  }
  return HostIsUnderDomain(ComponentView(text_, components_.host), domain);
}

}  // namespace url
