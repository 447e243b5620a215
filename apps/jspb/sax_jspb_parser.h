// Streaming first stage of reading JSPB text: receives the JSON library's
// parse events and builds the JSON tree of one JSPB message, rejecting early
// what cannot be JSPB (a value outside any array, an object anywhere but
// directly inside an array, arrays nested deeper than `max_depth`). Problems
// become a status, never an exception, and stop the parse at the offending
// event, so hostile nesting is never built.
//
// One parser per read: construct, feed with one `nlohmann::json::sax_parse`,
// call `GetResult()` once. Not thread-safe.

#ifndef APPS_JSPB_SAX_JSPB_PARSER_H_
#define APPS_JSPB_SAX_JSPB_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "nlohmann/json.hpp"

namespace apps::jspb::internal {

using json = nlohmann::json;

class SaxJspbParser final : public nlohmann::json_sax<json> {
 public:
  // `max_depth` (at least 1) bounds the JSON arrays open at once. Without
  // `quote_values`, a failure names a value of the text by its size alone.
  explicit SaxJspbParser(int max_depth, bool quote_values = true);

  bool null() override;
  bool boolean(bool value) override;
  bool number_integer(std::int64_t value) override;
  bool number_unsigned(std::uint64_t value) override;
  bool number_float(double value, const std::string& text) override;
  bool string(std::string& value) override;
  bool binary(json::binary_t& value) override;
  bool start_object(std::size_t elements) override;
  bool key(std::string& value) override;
  bool end_object() override;
  bool start_array(std::size_t elements) override;
  bool end_array() override;
  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& error) override;

  // The recorded error, else the finished top-level array, else
  // `INVALID_ARGUMENT` "No JSPB message parsed".
  absl::StatusOr<json> GetResult();

 private:
  struct Entry {
    enum class Kind { kArray, kObject, kKey };
    Kind kind;
    json value;       // kArray, kObject.
    std::string key;  // kKey.
  };

  // Common body of the value events; `text` names the value in errors.
  bool HandleValue(json value, const std::string& text);
  // Records `status` as the error and stops the parse.
  bool Fail(absl::Status status);

  const int max_depth_;
  const bool quote_values_;
  // `text` as a failure quotes it.
  std::string Quote(const std::string& text) const;
  int depth_ = 0;
  std::vector<Entry> stack_;
  std::optional<json> result_;
  std::optional<absl::Status> error_;
};

}  // namespace apps::jspb::internal

#endif  // APPS_JSPB_SAX_JSPB_PARSER_H_
