#include "client/common/text/bounded_text.h"

#include "absl/strings/str_cat.h"

namespace kestrune::desktop {

std::string BoundedForLog(absl::string_view text) {
  if (text.size() <= kMaxQuotedBytes) return std::string(text);
  // A continuation byte (10xxxxxx) just past the cut means the cut splits a
  // character; a character has at most three of them.
  std::size_t kept = kMaxQuotedBytes;
  const auto continues = [&](std::size_t i) {
    return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  while (kept > kMaxQuotedBytes - 3 && continues(kept)) --kept;
  return absl::StrCat(text.substr(0, kept), "\xE2\x80\xA6(", text.size(),
                      " bytes)");
}

}  // namespace kestrune::desktop
