// The ICU UTS 46 wrapper: the shared converter and the call into it.
#include "third_party/vexlorurl/src/url/canon_idn.h"

#include <unicode/utypes.h>

#include <cstdio>
#include <cstdlib>

namespace url {
namespace {

// ICU asks for the exact length it needs after a first try that was too short,
// so a second try always suffices; the bound only guards against looping
// forever.
constexpr int kMaxIdnAttempts = 4;

// Makes `output` hold at least `length` units, the new ones zero, so that ICU
// can write into them in place. False if the output reached its growth limit.
bool ExtendTo(CanonOutputT<char16_t>* output, int32_t length) {
  static constexpr char16_t kZeros[256] = {};
  output->Reserve(length);
  while (output->length() < length && !output->overflowed()) {
    const int32_t missing = length - output->length();
    output->Append(kZeros, missing < 256 ? missing : 256);
  }
  return !output->overflowed();
}

}  // namespace

UIDNA* SharedUts46() {
  // A function-local static is initialized exactly once; concurrent first
  // callers wait.
  static UIDNA* const converter = [] {
    UErrorCode error = U_ZERO_ERROR;
    // Transitional processing and no STD3 rules are ICU's defaults for these
    // options.
    UIDNA* uts46 = uidna_openUTS46(UIDNA_CHECK_BIDI, &error);
    if (U_FAILURE(error)) {
      std::fprintf(
          stderr,
          "F url/url_idna_icu] failed to open UTS46 data with error: %d\n",
          static_cast<int>(error));
      std::fflush(stderr);
      std::abort();
    }
    return uts46;
  }();
  return converter;
}

bool IdnHostToAscii(const char16_t* text, int32_t count,
                    CanonOutputT<char16_t>* output) {
  UIDNA* uts46 = SharedUts46();
  const int32_t base = output->length();
  // ICU writes straight into the output's buffer.
  if (!ExtendTo(output, output->capacity())) {
    output->set_length(base);
    return false;
  }
  for (int attempt = 0; attempt < kMaxIdnAttempts; ++attempt) {
    UErrorCode error = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t written =
        uidna_nameToASCII(uts46, text, count, output->data() + base,
                          output->length() - base, &info, &error);
    if (U_SUCCESS(error) && info.errors == 0) {
      output->set_length(base + written);
      return true;
    }
    if (error != U_BUFFER_OVERFLOW_ERROR || info.errors != 0) break;
    if (!ExtendTo(output, base + written)) break;
  }
  output->set_length(base);
  return false;
}

}  // namespace url
