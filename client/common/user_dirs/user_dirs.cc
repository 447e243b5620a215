/*
 * Looks up the user's known shell folders as UTF-8 paths and joins path pieces with
 * kPathSeparator. The user data directory is the local application data folder followed by two
 * fixed components. Lookups report failure by returning false and leave the output untouched. The
 * join helpers stop the process on empty pieces or a later piece starting with the separator.
 */
#include "client/common/user_dirs/user_dirs.h"

#include "base/log/log.h"
#include "platform/win32/shell.h"
#include "platform/win32/text.h"

namespace kestrune::desktop {
namespace {

// kLocalAppData, and any value outside the listed enumerators, maps to the local application data
// folder.
const KNOWNFOLDERID& FolderId(UserFolder folder) {
  switch (folder) {
    case UserFolder::kDocuments:
      return FOLDERID_Documents;
    case UserFolder::kDesktop:
      return FOLDERID_Desktop;
    case UserFolder::kDownloads:
      return FOLDERID_Downloads;
    case UserFolder::kProfile:
      return FOLDERID_Profile;
    case UserFolder::kLocalAppData:
      break;
  }
  return FOLDERID_LocalAppData;
}

}  // namespace

// Fails on a failing HRESULT, a null buffer or an empty conversion, and leaves *path unchanged in
// each case. The shell's buffer is freed on every path that got one.
bool GetKnownFolderPath(UserFolder folder, std::string* path) {
  PWSTR wide = nullptr;
  const HRESULT result =
      SHGetKnownFolderPath(FolderId(folder), KF_FLAG_DEFAULT, nullptr, &wide);
  if (result != S_OK || wide == nullptr) {
    if (wide != nullptr) CoTaskMemFree(wide);
    return false;
  }
  std::string utf8 = platform_win32::WideToUtf8(wide);
  CoTaskMemFree(wide);
  if (utf8.empty()) return false;
  *path = std::move(utf8);
  return true;
}

bool GetUserDataDir(std::string* path) {
  std::string local_app_data;
  if (!GetKnownFolderPath(UserFolder::kLocalAppData, &local_app_data)) {
    return false;
  }
  *path = JoinPathFragments({local_app_data, "Vexlor", "Orrendel"});
  return true;
}

// A separator is added only when parent does not already end in one, so "a" plus "b" gives "a",
// the separator, then "b".
std::string JoinPath(std::string_view parent, std::string_view child) {
  CHECK(!parent.empty() && !child.empty()) << "Invalid path components";
  CHECK(child.front() != kPathSeparator) << "Invalid path separator";
  std::string result(parent);
  if (result.back() != kPathSeparator) result.push_back(kPathSeparator);
  result.append(child);
  return result;
}

// Only the first fragment may begin with the separator. No separator is added after a fragment
// that already ends in one, and an empty list yields an empty string.
std::string JoinPathFragments(
    std::initializer_list<std::string_view> fragments) {
  std::string result;
  bool first = true;
  for (std::string_view fragment : fragments) {
    CHECK(!fragment.empty()) << "Invalid empty path fragment";
    if (!first) {
      CHECK(fragment.front() != kPathSeparator) << "Invalid path separator";
    }
    if (!result.empty() && result.back() != kPathSeparator) {
      result.push_back(kPathSeparator);
    }
    result.append(fragment);
    first = false;
  }
  return result;
}

}  // namespace kestrune::desktop
