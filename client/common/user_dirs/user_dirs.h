// The user's folders and the path joining the client uses for them. Paths
// are UTF-8 and joined with a backslash, as the platform expects; the
// stand-ins accept it wherever a path is taken.
#ifndef CLIENT_COMMON_USER_DIRS_USER_DIRS_H_
#define CLIENT_COMMON_USER_DIRS_USER_DIRS_H_

#include <initializer_list>
#include <string>
#include <string_view>

namespace kestrune::desktop {

inline constexpr char kPathSeparator = '\\';

enum class UserFolder {
  kDocuments = 0,
  kDesktop = 1,
  kDownloads = 2,
  kProfile = 3,
  kLocalAppData = 4,
};

// The folder as UTF-8. False, leaving `path` untouched, when the shell has
// no such folder.
bool GetKnownFolderPath(UserFolder folder, std::string* path);

// The client's default configuration directory: local application data
// joined with "Vexlor" and "Orrendel". False when that folder is unknown.
bool GetUserDataDir(std::string* path);

// `parent`, a backslash unless it already ends with one, and `child`. Empty
// components, or a child that begins with a backslash, are fatal errors.
std::string JoinPath(std::string_view parent, std::string_view child);

// The fragments joined in order the same way; an empty fragment, or a
// backslash at the start of any but the first, is a fatal error.
std::string JoinPathFragments(
    std::initializer_list<std::string_view> fragments);

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_USER_DIRS_USER_DIRS_H_
