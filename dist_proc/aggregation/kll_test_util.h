// Helpers shared by the KLL sketch's tests and benchmark: seeded sketches,
// hand-written states, and the rank error of a sketch against exact data.
#ifndef DIST_PROC_AGGREGATION_KLL_TEST_UTIL_H_
#define DIST_PROC_AGGREGATION_KLL_TEST_UTIL_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "dist_proc/aggregation/internal/kll-quantile-state.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "dist_proc/aggregation/public/kll-quantile.h"

namespace dist_proc::aggregation::kll_testing {

// A status's code and message without its payloads: statuses passed on
// through several functions carry their source locations as payloads.
inline std::string CodeAndMessage(const absl::Status& status) {
  return absl::StrCat(absl::StatusCodeToString(status.code()), ": ",
                      status.message());
}

// A sketch drawing from `gen`; aborts on bad options (a test's own fault).
inline std::unique_ptr<KllQuantileInt64> SeededSketch(std::mt19937_64& gen,
                                                      int32_t k = 0,
                                                      int32_t encoding = 1) {
  KllOptions options;
  options.k = k;
  options.encoding = encoding;
  options.generator = absl::BitGenRef(gen);
  auto sketch = CreateKllQuantile(options);
  if (!sketch.ok()) std::abort();
  return *std::move(sketch);
}

// The varints of `values`, concatenated.
inline std::string Varints(std::initializer_list<int64_t> values) {
  return internal::EncodePacked(std::vector<int64_t>(values));
}

// A state with `num_values`, k, inv_eps, min and max as given and one
// packed compactor per element of `packed_levels`.
inline AggregatorStateProto KllState(int64_t num_values, int32_t k,
                                     int64_t inv_eps, int64_t min, int64_t max,
                                     std::vector<std::string> packed_levels) {
  AggregatorStateProto state;
  state.set_type(KLL_QUANTILES);
  state.set_num_values(num_values);
  state.set_value_type(DefaultOpsType::INT64);
  KllQuantilesStateProto* kll = state.MutableExtension(kll_quantiles_state);
  kll->set_k(k);
  kll->set_inv_eps(inv_eps);
  if (num_values != 0) {
    kll->set_min(Varints({min}));
    kll->set_max(Varints({max}));
  }
  for (std::string& level : packed_levels) {
    kll->add_compactors()->set_packed_values(std::move(level));
  }
  return state;
}

// A state of 1 MiB that expands to 268,435,457 items (2 GiB): k as given,
// num_values 2^40, one run-length level of 2^20 one-byte code units, the
// first run 256 long and every unit after it a run of 256 of the next value.
// It stays within the reader's limit of 256 items per encoded byte.
inline AggregatorStateProto MegabyteRunState(int32_t k) {
  AggregatorStateProto state =
      KllState(int64_t{1} << 40, k, 1000, 0, int64_t{1} << 20, {});
  // 0; then tag 1: value 1, count 1 + 255 (zigzag 510); then tag 2 with
  // step 1: the next value, the same count.
  std::string runs = Varints({0, 510 * 4 + 1});
  runs.append((size_t{1} << 20) - 1, '\x06');
  state.MutableExtension(kll_quantiles_state)
      ->add_compactors()
      ->set_delta_run_length_encoded_values(std::move(runs));
  return state;
}

// The most heap a merge of a MegabyteRunState may take, once the state is
// parsed, before it is refused: what shows that it was refused before the
// work its claim would cost. A state may always expand to 2^20 items
// (kKllMinItemLimit); refused at the next run, the merge has held at most
// their vector (8 MiB) and, while it grew, the half-size one it replaced:
// 12 MiB, besides a few small objects. Twice that is the bound, which a
// limit of twice as many items would reach; the 268 million items the state
// claims would take 2 GiB.
inline constexpr int64_t kMegabyteRunStateRefusalHeap =
    2 * 3 * (internal::kKllMinItemLimit / 2) *
    static_cast<int64_t>(sizeof(int64_t));

// (value, weight) pairs: an item at level h weighs 2^h, the sampled item
// its sampled weight.
using WeightedItems = std::vector<std::pair<int64_t, int64_t>>;

inline WeightedItems ItemsOf(const internal::KllParsedState& state) {
  WeightedItems items;
  for (size_t h = 0; h < state.levels.size(); ++h) {
    for (int64_t item : state.levels[h]) {
      items.emplace_back(item, int64_t{1} << h);
    }
  }
  if (state.sampled_weight > 0) {
    items.emplace_back(state.sampled_item, state.sampled_weight);
  }
  return items;
}

inline WeightedItems ItemsOf(const KllQuantileInt64& sketch) {
  internal::KllParsedState state;
  state.levels = sketch.compactors().levels();
  if (const internal::KllSampler* sampler = sketch.compactors().sampler()) {
    state.sampled_item = sampler->sampled_item();
    state.sampled_weight = sampler->sampled_weight();
  }
  return ItemsOf(state);
}

// The largest distance, over the quantiles 0.001 ... 0.999, between q and
// the exact rank interval (in `sorted`) of the sketch's q-quantile.
inline double MaxRankError(const std::vector<int64_t>& sorted,
                           WeightedItems items) {
  std::sort(items.begin(), items.end());
  double total = 0;
  for (const auto& [value, weight] : items)
    total += static_cast<double>(weight);
  const double n = static_cast<double>(sorted.size());
  double worst = 0;
  size_t next = 0;
  double cumulative = 0;
  for (int i = 1; i <= 999; ++i) {
    const double q = i / 1000.0;
    while (next < items.size() &&
           (cumulative + static_cast<double>(items[next].second)) < q * total) {
      cumulative += static_cast<double>(items[next].second);
      ++next;
    }
    const int64_t estimate = items[std::min(next, items.size() - 1)].first;
    const double below = static_cast<double>(
        std::lower_bound(sorted.begin(), sorted.end(), estimate) -
        sorted.begin());
    const double at_or_below = static_cast<double>(
        std::upper_bound(sorted.begin(), sorted.end(), estimate) -
        sorted.begin());
    double error = 0;
    if (q * n < below) error = (below - q * n) / n;
    if (q * n > at_or_below) error = (q * n - at_or_below) / n;
    worst = std::max(worst, error);
  }
  return worst;
}

}  // namespace dist_proc::aggregation::kll_testing

#endif  // DIST_PROC_AGGREGATION_KLL_TEST_UTIL_H_
