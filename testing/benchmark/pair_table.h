#ifndef TESTING_BENCHMARK_PAIR_TABLE_H_
#define TESTING_BENCHMARK_PAIR_TABLE_H_

// The figures of a benchmark that puts our code beside a peer.
//
// Each side of a pair runs several repetitions; the table keeps, per
// repetition, the time per iteration and the work that iteration did (any
// number of named quantities: requests, bytes, events, a checksum). A pair is
// comparable only when every repetition of both sides did the same work and
// none failed. The ratios are the peer's time over ours, from the minima
// (the least disturbed run of each side) and from the medians (the typical
// run): above 1, ours is faster.
//
// Not thread-safe; the benchmark's reporter fills it on the main thread.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchmark_pairs {

// Our benchmark and its peer, by the names Add was given.
struct Pair {
  std::string ours;
  std::string peer;
};

class PairTable {
 public:
  using Work = std::map<std::string, double>;

  // Records one repetition of `name`.
  void Add(const std::string& name, double seconds_per_iteration,
           const Work& work);
  // Records that a repetition of `name` failed, and why.
  void AddFailure(const std::string& name, const std::string& reason);

  struct Side {
    int runs = 0;
    double min = 0;     // seconds per iteration
    double median = 0;  // seconds per iteration
  };
  struct Comparison {
    Side ours;
    Side peer;
    double min_ratio = 0;     // peer.min / ours.min
    double median_ratio = 0;  // peer.median / ours.median
    // Why the two sides cannot be compared; empty when they can.
    std::string problem;
  };
  Comparison Compare(const Pair& pair) const;

  // Every repetition's seconds per iteration of `name`, in the order added.
  std::vector<double> Seconds(const std::string& name) const;

  // Writes a line per pair with both sides' minima and medians and the two
  // ratios, or the pair's problem. False when any pair has one.
  bool Print(const std::vector<Pair>& pairs, std::FILE* out) const;

 private:
  struct Runs {
    std::vector<double> seconds;
    std::vector<Work> work;
    std::vector<std::string> failures;
  };
  std::map<std::string, Runs> runs_;
};

// The median of `values` (the mean of the middle two for an even count);
// 0 for none.
double Median(std::vector<double> values);

}  // namespace benchmark_pairs

#endif  // TESTING_BENCHMARK_PAIR_TABLE_H_
