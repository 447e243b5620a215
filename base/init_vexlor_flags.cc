/*
 * Defines the two start-up flags declared in the header, with their defaults and help texts.
 */
#include "base/init_vexlor_flags.h"

#include <string>

#include "absl/flags/flag.h"

ABSL_FLAG(std::string, chroot, "",
          "If root, chroot to this directory.  If \"env\", use (and erase) "
          "env var $CHROOT instead.");
ABSL_FLAG(bool, silent_init, false, "No log message on initialization");
