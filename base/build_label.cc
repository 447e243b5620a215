/*
 * Returns a fixed label as a string literal with static storage.
 */
#include "base/build_label.h"

namespace base {

const char* BuildLabel() { return "//orrendel/kestrune/client/win:Kestrune"; }

}  // namespace base
