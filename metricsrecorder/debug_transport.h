// A transport that prints every exported batch on standard output instead
// of uploading it: what a recorder gets when its logging transport cannot
// be made. Stateless; concurrent sends only interleave their printouts.
#ifndef METRICSRECORDER_DEBUG_TRANSPORT_H_
#define METRICSRECORDER_DEBUG_TRANSPORT_H_

#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "metricsrecorder/metrics_recorder.h"

namespace orrendel::metricsrecorder {

template <typename Batch>
class DebugTransport final : public TransportInterface {
 public:
  // Prints the experiment tokens and cookie (their lengths only) and the
  // extra experiment ids when present, then "Exporting:" and the batch in
  // text form. Bytes that do not parse as a Batch print a failure line and
  // give INVALID_ARGUMENT.
  absl::Status Send(std::string_view batch, ExportOptions options) override {
    std::string out;
    if (!options.experiment_tokens.empty()) {
      absl::StrAppend(&out, "Experiment tokens: ",
                      absl::StrJoin(options.experiment_tokens, ", ",
                                    [](std::string* to, const std::string& t) {
                                      to->append(Redacted(t));
                                    }),
                      "\n");
    }
    if (!options.extra_experiment_ids.empty()) {
      absl::StrAppend(&out, "Extra experiment ids: ",
                      absl::StrJoin(options.extra_experiment_ids, ", "), "\n");
    }
    if (options.kelbrin_cookie.has_value()) {
      absl::StrAppend(
          &out, "Kelbrin cookie: ", Redacted(*options.kelbrin_cookie), "\n");
    }
    Batch parsed;
    // Batches may carry statistics whose sketch state lacks required fields.
    const bool ok =
        batch.size() <= static_cast<size_t>(std::numeric_limits<int>::max()) &&
        parsed.ParsePartialFromArray(batch.data(),
                                     static_cast<int>(batch.size()));
    if (ok) {
      absl::StrAppend(&out, "Exporting:\n", parsed.DebugString());
    } else {
      absl::StrAppend(&out, "Export failed (unable to parse from string)");
    }
    // One write per send keeps concurrent printouts whole.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    if (!ok) return absl::InvalidArgumentError("Unable to parse from string");
    return absl::OkStatus();
  }

  // Stands for a token or cookie in the printout: standard output may end up
  // in logs and bug reports, so only the length is shown.
  static std::string Redacted(std::string_view secret) {
    return absl::StrCat("<redacted, ", secret.size(), " bytes>");
  }

  // There is no back-off to ignore.
  absl::Status SendIgnoringBackoff(std::string_view batch,
                                   ExportOptions options) override {
    return Send(batch, options);
  }
};

}  // namespace orrendel::metricsrecorder

#endif  // METRICSRECORDER_DEBUG_TRANSPORT_H_
