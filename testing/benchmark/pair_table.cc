/*
 * Turns recorded repetitions into comparisons. Add and AddFailure file each repetition's time,
 * work or failure under its exact name in runs_. Compare then checks that both names of a Pair
 * have runs, no failures and identical work before it takes each side's minimum and median. Print
 * writes one block per pair from Compare's result. Entries are never removed, so every later Add
 * for a name extends the same vectors.
 */
#include "testing/benchmark/pair_table.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"

namespace benchmark_pairs {
namespace {

// Joins the entries as space-separated name=value in the map's key order, e.g. "work_bytes=100
// work_requests=1"; %.17g prints enough digits for a double to round-trip, so values differing
// only in low digits still show the difference.
std::string Describe(const PairTable::Work& work) {
  std::string out;
  for (const auto& [name, value] : work) {
    absl::StrAppend(&out, out.empty() ? "" : " ", name, "=",
                    absl::StrFormat("%.17g", value));
  }
  return out;
}

// A time with a unit that keeps three or four significant digits readable.
std::string Time(double seconds) {
  // Each branch picks the largest unit in which the value is at least 1: 2e-6 is not below 1e-6,
  // so it prints as "2.00 us", while 5e-7 prints as "500.00 ns".
  if (seconds < 1e-6) return absl::StrFormat("%.2f ns", seconds * 1e9);
  if (seconds < 1e-3) return absl::StrFormat("%.2f us", seconds * 1e6);
  if (seconds < 1) return absl::StrFormat("%.2f ms", seconds * 1e3);
  return absl::StrFormat("%.3f s", seconds);
}

}  // namespace

// Takes the vector by value, so sorting never reorders the caller's copy; e.g. {9, 1, 5, 3} sorts
// to {1, 3, 5, 9}, the size is even, and the result is (3 + 5) / 2 = 4.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

void PairTable::Add(const std::string& name, double seconds_per_iteration,
                    const Work& work) {
  // operator[] creates the entry on first use; seconds and work grow together, so index i of both
  // describes the same repetition.
  Runs& runs = runs_[name];
  runs.seconds.push_back(seconds_per_iteration);
  runs.work.push_back(work);
}

void PairTable::AddFailure(const std::string& name, const std::string& reason) {
  // Adds nothing to seconds or work, so a name that only failed still has an entry, and Compare
  // reports its reason rather than "no runs".
  runs_[name].failures.push_back(reason);
}

std::vector<double> PairTable::Seconds(const std::string& name) const {
  auto it = runs_.find(name);
  // An unknown name yields an empty vector; find is used so the const lookup inserts nothing.
  return it == runs_.end() ? std::vector<double>() : it->second.seconds;
}

// Checks ours and then peer and returns at the first problem found, leaving every number in the
// result at 0.
PairTable::Comparison PairTable::Compare(const Pair& pair) const {
  Comparison result;
  const Runs* sides[2] = {nullptr, nullptr};
  const std::string* names[2] = {&pair.ours, &pair.peer};
  for (int i = 0; i < 2; ++i) {
    auto it = runs_.find(*names[i]);
    if (it == runs_.end()) {
      result.problem = absl::StrCat("no runs of ", *names[i]);
      return result;
    }
    sides[i] = &it->second;
    // Failures are checked before the emptiness test, so a single failed repetition spoils the
    // pair even when other repetitions succeeded.
    if (!sides[i]->failures.empty()) {
      result.problem =
          absl::StrCat(*names[i], " failed: ", sides[i]->failures.front());
      return result;
    }
    if (sides[i]->seconds.empty()) {
      result.problem = absl::StrCat("no runs of ", *names[i]);
      return result;
    }
  }
  // Every repetition of either side must have done the first one's work.
  const Work& expected = sides[0]->work.front();
  // Empty work would match an equally empty peer, so the pair is refused rather than compared on
  // nothing.
  if (expected.empty()) {
    result.problem = absl::StrCat(pair.ours, " recorded no work to compare");
    return result;
  }
  for (int i = 0; i < 2; ++i) {
    for (const Work& work : sides[i]->work) {
      // Map equality needs the same keys and exactly equal values, so a side that lacks a counter
      // also differs; ours is checked against its own first repetition as well.
      if (work != expected) {
        result.problem = absl::StrCat("the work differs: ", pair.ours, " did ",
                                      Describe(expected), "; ", *names[i],
                                      " did ", Describe(work));
        return result;
      }
    }
  }
  Side* out[2] = {&result.ours, &result.peer};
  for (int i = 0; i < 2; ++i) {
    const std::vector<double>& seconds = sides[i]->seconds;
    out[i]->runs = static_cast<int>(seconds.size());
    // min_element is dereferenced only because the loop above returned early for an empty seconds
    // vector.
    out[i]->min = *std::min_element(seconds.begin(), seconds.end());
    out[i]->median = Median(seconds);
  }
  // The ratios stay 0 unless our time is positive, which avoids a division by zero; e.g. our min 1
  // and peer min 3 give min_ratio 3.
  if (result.ours.min > 0 && result.ours.median > 0) {
    result.min_ratio = result.peer.min / result.ours.min;
    result.median_ratio = result.peer.median / result.ours.median;
  }
  return result;
}

bool PairTable::Print(const std::vector<Pair>& pairs, std::FILE* out) const {
  std::fprintf(out,
               "\nTime per iteration of equal work, min and median over the "
               "repetitions (runs);\nratio = peer time / our time (above 1: "
               "ours is faster)\n");
  // Goes false at the first problem, but the loop still prints every later pair.
  bool comparable = true;
  for (const Pair& pair : pairs) {
    const Comparison c = Compare(pair);
    std::fprintf(out, "%s vs %s\n", pair.ours.c_str(), pair.peer.c_str());
    if (!c.problem.empty()) {
      std::fprintf(out, "  NOT COMPARABLE: %s\n", c.problem.c_str());
      comparable = false;
      continue;
    }
    std::fprintf(out,
                 "  ours %s min, %s median (%d runs); peer %s min, %s median "
                 "(%d runs)\n  ratio: min %.3f, median %.3f\n",
                 Time(c.ours.min).c_str(), Time(c.ours.median).c_str(),
                 c.ours.runs, Time(c.peer.min).c_str(),
                 Time(c.peer.median).c_str(), c.peer.runs, c.min_ratio,
                 c.median_ratio);
  }
  return comparable;
}

}  // namespace benchmark_pairs
