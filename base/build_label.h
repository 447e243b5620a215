// The label of the build target this executable was built from.
#ifndef BASE_BUILD_LABEL_H_
#define BASE_BUILD_LABEL_H_

namespace base {

// "//orrendel/kestrune/client/win:<executable>". A static string; never null.
const char* BuildLabel();

}  // namespace base

#endif  // BASE_BUILD_LABEL_H_
