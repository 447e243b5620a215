/*
 * Takes each event of the JSON library's SAX parse and folds it into a stack of open entries:
 * arrays and objects under construction, and an object key waiting for its value. A scalar or a
 * finished array goes into the array on top. When a key is on top instead, it pops that key and is
 * inserted into the object below it. The outermost finished array becomes the result. The first
 * broken rule records a status through Fail and returns false, which ends the library's parse, and
 * GetResult hands out that status ahead of any result.
 */
#include "apps/jspb/sax_jspb_parser.h"

#include <utility>

#include "absl/strings/str_cat.h"
#include "apps/jspb/jspb_text.h"
#include "base/log/log.h"
#include "third_party/quorbit/util/status/status_extension.h"

namespace apps::jspb::internal {

SaxJspbParser::SaxJspbParser(int max_depth, bool quote_values)
    : max_depth_(max_depth), quote_values_(quote_values) {
  CHECK(max_depth_ >= 1) << "max_depth_ >= 1";
}

std::string SaxJspbParser::Quote(const std::string& text) const {
  // Without quote_values_, only the byte count of the text appears in the message.
  return quote_values_ ? BoundedForLog(text) : SizeForLog(text.size());
}

bool SaxJspbParser::Fail(absl::Status status) {
  error_ = std::move(status);
  return false;
}

bool SaxJspbParser::HandleValue(json value, const std::string& text) {
  if (stack_.empty()) {
    return Fail(util::MakeStatus(
        absl::StatusCode::kInvalidArgument,
        absl::StrCat("Values cannot appear outside of message: '", Quote(text),
                     "'")));
  }
  Entry& top = stack_.back();
  switch (top.kind) {
    case Entry::Kind::kArray:
      top.value.push_back(std::move(value));
      return true;
    // key() pushes kKey only on top of a kObject, so once it is popped, stack_.back() is that
    // object.
    case Entry::Kind::kKey: {
      std::string key = std::move(top.key);
      stack_.pop_back();
      // The first occurrence of a key stays.
      stack_.back().value.emplace(std::move(key), std::move(value));
      return true;
    }
    case Entry::Kind::kObject:
      // The JSON library never sends a value where a key is due.
      return false;
  }
  return false;
}

bool SaxJspbParser::null() { return HandleValue(json(nullptr), ""); }

// The text names the value only in the error for a value outside any array, where true shows as
// '1' and false as '0'.
bool SaxJspbParser::boolean(bool value) {
  return HandleValue(json(value), value ? "1" : "0");
}

bool SaxJspbParser::number_integer(std::int64_t value) {
  return HandleValue(json(value), absl::StrCat(value));
}

bool SaxJspbParser::number_unsigned(std::uint64_t value) {
  return HandleValue(json(value), absl::StrCat(value));
}

bool SaxJspbParser::number_float(double value, const std::string& /*text*/) {
  return HandleValue(json(value), absl::StrCat(value));
}

bool SaxJspbParser::string(std::string& value) {
  // Outside any array the string is never stored, so it is left unmoved for the error text and an
  // empty json is passed. Inside an array it is moved, and the text is empty because no error
  // quotes it.
  if (stack_.empty()) return HandleValue(json(), value);
  return HandleValue(json(std::move(value)), std::string());
}

// Binary values are refused without recording a status.
bool SaxJspbParser::binary(json::binary_t& /*value*/) { return false; }

bool SaxJspbParser::start_object(std::size_t /*elements*/) {
  // An object is accepted only as an element of an array; as a key's value the top is kKey, so an
  // object nested as a value inside another object is rejected here.
  if (stack_.empty() || stack_.back().kind != Entry::Kind::kArray) {
    return Fail(util::MakeStatus(absl::StatusCode::kInvalidArgument,
                                 "Objects must be within an array"));
  }
  stack_.push_back(Entry{Entry::Kind::kObject, json::object(), {}});
  return true;
}

bool SaxJspbParser::key(std::string& value) {
  if (stack_.empty() || stack_.back().kind != Entry::Kind::kObject) {
    return Fail(util::MakeStatus(
        absl::StatusCode::kInvalidArgument,
        absl::StrCat("Unexpected object key: ", Quote(value))));
  }
  stack_.push_back(Entry{Entry::Kind::kKey, json(), std::move(value)});
  return true;
}

bool SaxJspbParser::end_object() {
  // An ending object needs itself and its enclosing array on the stack.
  if (stack_.size() < 2) {
    return Fail(util::MakeStatus(absl::StatusCode::kInvalidArgument,
                                 "Unexpected end of object"));
  }
  Entry top = std::move(stack_.back());
  stack_.pop_back();
  if (top.kind != Entry::Kind::kObject ||
      stack_.back().kind != Entry::Kind::kArray) {
    return Fail(util::MakeStatus(absl::StatusCode::kInvalidArgument,
                                 "Unexpected end of object"));
  }
  stack_.back().value.push_back(std::move(top.value));
  return true;
}

bool SaxJspbParser::start_array(std::size_t /*elements*/) {
  // depth_ is checked before it is incremented: with max_depth_ 3, the fourth nested '[' sees 3 >=
  // 3 and fails. Only arrays change depth_, so objects between them add no depth.
  if (depth_++ >= max_depth_) {
    return Fail(util::MakeStatus(absl::StatusCode::kInvalidArgument,
                                 "Reached maximum depth"));
  }
  // An empty stack with a result means a whole message was already read, so a second top-level
  // array is refused.
  if (stack_.empty()) {
    if (result_.has_value()) {
      return Fail(
          util::MakeStatus(absl::StatusCode::kInvalidArgument,
                           "Unexpected start of new message after completion"));
    }
  } else if (stack_.back().kind == Entry::Kind::kObject) {
    return Fail(util::MakeStatus(
        absl::StatusCode::kInvalidArgument,
        "Unexpected start of message while waiting for object key"));
  }
  stack_.push_back(Entry{Entry::Kind::kArray, json::array(), {}});
  return true;
}

bool SaxJspbParser::end_array() {
  if (stack_.empty() || stack_.back().kind != Entry::Kind::kArray) {
    return Fail(util::MakeStatus(absl::StatusCode::kInvalidArgument,
                                 "Unexpected end of array"));
  }
  json array = std::move(stack_.back().value);
  stack_.pop_back();
  // Balances the increment made by start_array.
  --depth_;
  if (stack_.empty()) {
    result_ = std::move(array);
    return true;
  }
  Entry& top = stack_.back();
  switch (top.kind) {
    case Entry::Kind::kArray:
      top.value.push_back(std::move(array));
      return true;
    case Entry::Kind::kKey: {
      std::string key = std::move(top.key);
      stack_.pop_back();
      // A kKey entry is only ever pushed on a kObject, so failing here means the stack is
      // inconsistent, which is reported as INTERNAL.
      if (stack_.empty() || stack_.back().kind != Entry::Kind::kObject) {
        return Fail(util::MakeStatus(
            absl::StatusCode::kInternal,
            "Expected to reduce object key state into object"));
      }
      stack_.back().value.emplace(std::move(key), std::move(array));
      return true;
    }
    // start_array refuses to open an array while a key is awaited, so this case only falls through
    // to the error.
    case Entry::Kind::kObject:
      break;
  }
  return Fail(util::MakeStatus(absl::StatusCode::kInvalidArgument,
                               "Unexpected start of array"));
}

bool SaxJspbParser::parse_error(std::size_t position,
                                const std::string& last_token,
                                const nlohmann::detail::exception& error) {
  // The library's text quotes the whole token it stopped in, which may be a
  // string of any length.
  std::string what = error.what();
  static constexpr char kLastRead[] = "last read: '";
  // Length of the marker without its terminating NUL.
  constexpr size_t kLastReadSize = sizeof(kLastRead) - 1;
  const size_t at = what.find(kLastRead);
  if (!quote_values_ && at != std::string::npos) {
    // The token may be any part of the text, a secret's first bytes among
    // them; whatever follows it in the library's text goes too.
    what.replace(at + kLastReadSize, std::string::npos,
                 absl::StrCat(SizeForLog(last_token.size()), "'"));
  } else if (last_token.size() > kMaxLoggedBytes && at != std::string::npos &&
             what.compare(at + kLastReadSize, last_token.size(), last_token) ==
                 0) {
    // Reached only for a token longer than kMaxLoggedBytes that the library's text repeats
    // verbatim after the marker; any other text stays as the library wrote it.
    what.replace(at + kLastReadSize, last_token.size(),
                 BoundedForLog(last_token));
  }
  // The message carries the library's position and its text, possibly shortened.
  return Fail(util::MakeStatus(
      absl::StatusCode::kInvalidArgument,
      absl::StrCat("Malformed input at position ", position, ": ", what)));
}

absl::StatusOr<json> SaxJspbParser::GetResult() {
  // The recorded error wins over any result.
  depth_ = 0;
  if (error_.has_value()) return *std::move(error_);
  if (result_.has_value()) return *std::move(result_);
  return util::MakeStatus(absl::StatusCode::kInvalidArgument,
                          "No JSPB message parsed");
}

}  // namespace apps::jspb::internal
