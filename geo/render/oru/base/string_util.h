// Text helpers of the oru base layer.
#ifndef GEO_RENDER_ORU_BASE_STRING_UTIL_H_
#define GEO_RENDER_ORU_BASE_STRING_UTIL_H_

#include <string>
#include <string_view>
#include <vector>

namespace oru::base {

// A copy of `text` in which the control bytes 7 to 13, the double quote, the
// single quote and the backslash are written as C escapes (\a \b \t \n \v \f
// \r \" \' \\). Every other byte is copied as it is; nothing is written in
// numeric form.
std::string EscapeString(std::string_view text);

// The pieces of `text` between runs of delimiter bytes (any byte of
// `delimiters`). Leading, trailing and repeated delimiters give no empty
// pieces; an empty text gives none.
std::vector<std::string> SplitString(std::string_view text,
                                     std::string_view delimiters);

}  // namespace oru::base

#endif  // GEO_RENDER_ORU_BASE_STRING_UTIL_H_
