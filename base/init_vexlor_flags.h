// The start-up flags of the program, defined as abseil flags:
//   --chroot       (string, default "")
//   --silent_init  (bool, default false)
// Nothing in this program reads them; they exist so that the flag registry
// lists them. Linking this folder defines them.
#ifndef BASE_INIT_VEXLOR_FLAGS_H_
#define BASE_INIT_VEXLOR_FLAGS_H_

#include <string>

#include "absl/flags/declare.h"

ABSL_DECLARE_FLAG(std::string, chroot);
ABSL_DECLARE_FLAG(bool, silent_init);

#endif  // BASE_INIT_VEXLOR_FLAGS_H_
