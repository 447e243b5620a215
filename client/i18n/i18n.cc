/*
 * Keeps one process-wide MessageCatalog behind a raw pointer. Initialize lower-cases the requested
 * tag, resolves it to a catalog (falling back to "en"), and stores it. The readers check that the
 * pointer is set before using it. Deinitialize deletes the catalog and clears the pointer, which
 * lets Initialize run again.
 */
#include "client/i18n/i18n.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/string_view.h"
#include "base/log/log.h"
#include "client/i18n/language_aliases.h"
#include "client/i18n/message_catalogs.h"

namespace kestrune::desktop::i18n {
namespace {

// Owned; written only on the main thread before and after every reader runs.
MessageCatalog* g_message_catalog = nullptr;

// Tries each candidate as a code, then through its alias, then cuts it at the last hyphen. For
// example, "nb-no" fails both ways; the cut leaves "nb", whose alias gives "no". Every cut
// shortens the candidate, so the loop ends.
std::unique_ptr<MessageCatalog> ResolveCatalog(std::string_view tag) {
  std::string_view candidate = tag;
  while (true) {
    if (auto catalog = CreateMessageCatalog(candidate)) return catalog;
    const std::string_view alias_code = FindLanguageAlias(candidate);
    // An empty result means the candidate has no alias.
    if (!alias_code.empty()) {
      if (auto catalog = CreateMessageCatalog(alias_code)) return catalog;
    }
    // Only "-" cuts, never "_". "de-" cuts to "de", while "-de" cuts to an empty candidate that
    // has no hyphen and so ends the search.
    const size_t cut = candidate.rfind('-');
    if (cut == std::string_view::npos) return nullptr;
    candidate = candidate.substr(0, cut);
  }
}

}  // namespace

std::string Initialize(std::string_view requested_language) {
  CHECK(g_message_catalog == nullptr)
      << "Must deinitialize I18N before initializing again";
  // Only ASCII letters are folded. Building the view from data and size keeps embedded NULs as
  // part of the tag.
  const std::string tag = absl::AsciiStrToLower(
      absl::string_view(requested_language.data(), requested_language.size()));
  std::unique_ptr<MessageCatalog> catalog = ResolveCatalog(tag);
  if (catalog == nullptr) catalog = CreateMessageCatalog("en");
  // Ownership moves to the global, which Deinitialize alone frees.
  g_message_catalog = catalog.release();
  // The code returned is the catalog's own, which may differ from the request (e.g. "pt-BR" gives
  // "pt").
  return GetActiveLanguage();
}

std::string GetActiveLanguage() {
  CHECK(g_message_catalog != nullptr)
      << "Must initialize I18N before accessing active language";
  return g_message_catalog->GetLanguage();
}

std::string GetMessage(int32_t id) {
  CHECK(g_message_catalog != nullptr)
      << "Must initialize I18N before accessing messages";
  return g_message_catalog->GetMessage(id);
}

std::string GetMessageWithArgs(
    int32_t id,
    absl::Span<const std::pair<std::string_view, std::string_view>> args) {
  CHECK(g_message_catalog != nullptr)
      << "Must initialize I18N before accessing messages";
  const std::string message = g_message_catalog->GetMessage(id);
  // The pairs are rebuilt as absl views because StrReplaceAll takes those; only views are copied,
  // not the text.
  std::vector<std::pair<absl::string_view, absl::string_view>> replacements;
  replacements.reserve(args.size());
  for (const auto& [placeholder, replacement] : args) {
    replacements.emplace_back(
        absl::string_view(placeholder.data(), placeholder.size()),
        absl::string_view(replacement.data(), replacement.size()));
  }
  // A single scan where the earliest match in the message wins, whatever the order of the pairs;
  // inserted text is never matched again.
  return absl::StrReplaceAll(message, replacements);
}

void Deinitialize() {
  CHECK(g_message_catalog != nullptr)
      << "Must initialize I18N before deinitializing";
  delete g_message_catalog;
  // Clearing the pointer makes a second Deinitialize fail its check and lets Initialize run again.
  g_message_catalog = nullptr;
}

}  // namespace kestrune::desktop::i18n
