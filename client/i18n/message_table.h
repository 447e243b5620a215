// The message table: one row of nine texts per language, in the order of
// KS_I18N_FOR_EACH_LANGUAGE (byte order of the codes), one column per message
// id from kFirstMessageId.
#ifndef CLIENT_I18N_MESSAGE_TABLE_H_
#define CLIENT_I18N_MESSAGE_TABLE_H_

#include "client/i18n/message_catalog.h"

namespace kestrune::desktop::i18n {

// X(class suffix, language code, table row) for every language.
#define KS_I18N_FOR_EACH_LANGUAGE(X) \
  X(af, "af", 0)                     \
  X(am, "am", 1)                     \
  X(ar, "ar", 2)                     \
  X(as, "as", 3)                     \
  X(az, "az", 4)                     \
  X(be, "be", 5)                     \
  X(bg, "bg", 6)                     \
  X(bn, "bn", 7)                     \
  X(bs, "bs", 8)                     \
  X(ca, "ca", 9)                     \
  X(cs, "cs", 10)                    \
  X(da, "da", 11)                    \
  X(de, "de", 12)                    \
  X(el, "el", 13)                    \
  X(en, "en", 14)                    \
  X(en_GB, "en-gb", 15)              \
  X(es, "es", 16)                    \
  X(es_419, "es-419", 17)            \
  X(et, "et", 18)                    \
  X(eu, "eu", 19)                    \
  X(fa, "fa", 20)                    \
  X(fi, "fi", 21)                    \
  X(fil, "fil", 22)                  \
  X(fr, "fr", 23)                    \
  X(fr_CA, "fr-ca", 24)              \
  X(gl, "gl", 25)                    \
  X(gu, "gu", 26)                    \
  X(he, "he", 27)                    \
  X(hi, "hi", 28)                    \
  X(hr, "hr", 29)                    \
  X(hu, "hu", 30)                    \
  X(hy, "hy", 31)                    \
  X(id, "id", 32)                    \
  X(is, "is", 33)                    \
  X(it, "it", 34)                    \
  X(ja, "ja", 35)                    \
  X(ka, "ka", 36)                    \
  X(kk, "kk", 37)                    \
  X(km, "km", 38)                    \
  X(kn, "kn", 39)                    \
  X(ko, "ko", 40)                    \
  X(ky, "ky", 41)                    \
  X(lo, "lo", 42)                    \
  X(lt, "lt", 43)                    \
  X(lv, "lv", 44)                    \
  X(mk, "mk", 45)                    \
  X(ml, "ml", 46)                    \
  X(mr, "mr", 47)                    \
  X(ms, "ms", 48)                    \
  X(ne, "ne", 49)                    \
  X(nl, "nl", 50)                    \
  X(no, "no", 51)                    \
  X(oriya, "or", 52)                 \
  X(pa, "pa", 53)                    \
  X(pl, "pl", 54)                    \
  X(pt, "pt", 55)                    \
  X(pt_PT, "pt-pt", 56)              \
  X(ro, "ro", 57)                    \
  X(ru, "ru", 58)                    \
  X(si, "si", 59)                    \
  X(sk, "sk", 60)                    \
  X(sl, "sl", 61)                    \
  X(sq, "sq", 62)                    \
  X(sr, "sr", 63)                    \
  X(sv, "sv", 64)                    \
  X(sw, "sw", 65)                    \
  X(ta, "ta", 66)                    \
  X(te, "te", 67)                    \
  X(th, "th", 68)                    \
  X(tr, "tr", 69)                    \
  X(uk, "uk", 70)                    \
  X(ur, "ur", 71)                    \
  X(uz, "uz", 72)                    \
  X(vi, "vi", 73)                    \
  X(zh, "zh", 74)                    \
  X(zh_HK, "zh-hk", 75)              \
  X(zh_TW, "zh-tw", 76)              \
  X(zu, "zu", 77)

// Must equal the number of entries in KS_I18N_FOR_EACH_LANGUAGE, whose rows run from 0 to 77. If
// an entry is added without raising this count, kLanguageCodes gets more initializers than
// elements and fails to compile. If the count is raised without adding an entry, the last slots of
// kLanguageCodes become null pointers and kMessageTable gains rows with no language.
inline constexpr int kCatalogCount = 78;

// Expands the list with the row argument ignored, so each code's index is only its position in the
// macro, and the row numbers must match those positions for kLanguageCodes[i] to name row i of
// kMessageTable; for example, index 15 is "en-gb". The suffix for "or" is oriya because `or` is a
// reserved alternative operator token in C++ and cannot be an identifier.
inline constexpr const char* kLanguageCodes[kCatalogCount] = {
#define KS_I18N_CODE(suffix, code, row) code,
    KS_I18N_FOR_EACH_LANGUAGE(KS_I18N_CODE)
#undef KS_I18N_CODE
};

// NUL-terminated UTF-8 texts, defined in message_table.cc.
extern const char* const kMessageTable[kCatalogCount][kMessageCount];

}  // namespace kestrune::desktop::i18n

#endif  // CLIENT_I18N_MESSAGE_TABLE_H_
