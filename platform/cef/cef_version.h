// The version of the embedded framework this client is built against.
#ifndef PLATFORM_CEF_CEF_VERSION_H_
#define PLATFORM_CEF_CEF_VERSION_H_

#define CEF_VERSION "117.1.0+g0000000+engine-117.0.5938.62"
#define CEF_VERSION_MAJOR 117
#define CEF_VERSION_MINOR 1
#define CEF_VERSION_PATCH 0
#define CEF_COMMIT_HASH "0000000"
#define CHROME_VERSION_MAJOR 117
#define CHROME_VERSION_MINOR 0
#define CHROME_VERSION_BUILD 5938
#define CHROME_VERSION_PATCH 62

// "117.1.0": major, minor and patch without the build details.
inline constexpr char kCefShortVersion[] = "117.1.0";

#endif  // PLATFORM_CEF_CEF_VERSION_H_
