// The interface every aggregator of this library shares: reset, feed values,
// merge with another aggregator of the same kind or with a serialized state,
// and serialize into an AggregatorStateProto.
//
// SerializableAggregator is what code that only moves states around needs
// (merge a state, write a state); Aggregator adds the typed value and result
// operations, WeightedAggregator weighted additions.
//
// The bool and Status forms of merging and serializing come in pairs; the
// defaults here derive the Status form from the bool form. An aggregator
// whose failures carry reasons (the KLL sketch) reverses the direction and
// logs the reason in its bool forms.
//
// Aggregators are not thread-safe: one thread at a time, under the owner's
// lock.
#ifndef DIST_PROC_AGGREGATION_PUBLIC_AGGREGATOR_H_
#define DIST_PROC_AGGREGATION_PUBLIC_AGGREGATOR_H_

#include <cstdint>
#include <memory>

#include "absl/status/status.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"

namespace dist_proc::aggregation {

class SerializableAggregator {
 public:
  virtual ~SerializableAggregator() = default;

  // Back to the empty aggregator.
  virtual void Reset() = 0;

  // Merges a serialized state. On false the aggregator is unchanged.
  virtual bool MergeFromProto(const AggregatorStateProto& state) = 0;
  virtual absl::Status MergeFromProtoWithStatus(
      const AggregatorStateProto& state) {
    if (MergeFromProto(state)) return absl::OkStatus();
    return absl::InternalError("MergeFromProto returned false; see ERROR log");
  }

  // Replaces `*state` with this aggregator's state. False for a null state.
  virtual bool SerializeToProto(AggregatorStateProto* state) = 0;
  virtual absl::Status SerializeToProtoWithStatus(AggregatorStateProto* state) {
    if (SerializeToProto(state)) return absl::OkStatus();
    return absl::InternalError(
        "SerializeToProto returned false; see ERROR log");
  }

  // Bytes the aggregator occupies, itself included.
  virtual int64_t MemoryUsage() = 0;
};

// Walks an aggregator's result. Next() advances and is false once there is
// nothing more; Done() is true then.
template <typename T>
class AggregatorResultIterator {
 public:
  virtual ~AggregatorResultIterator() = default;
  virtual bool Next() = 0;
  virtual bool Done() const = 0;
  virtual const T& GetValue() const = 0;
  virtual const AggregatorValueStatsProto& GetValueStats() const = 0;
};

template <typename T, typename W>
class WeightedAggregatorResultIterator : public AggregatorResultIterator<T> {
 public:
  virtual const W& GetWeight() const = 0;
};

namespace internal {

// The iterator of an aggregator whose result cannot be walked: done from
// the start, with a zero value and weight.
template <typename T, typename W>
class EmptyResultIterator final
    : public WeightedAggregatorResultIterator<T, W> {
 public:
  bool Next() override { return false; }
  bool Done() const override { return true; }
  const T& GetValue() const override { return value_; }
  const AggregatorValueStatsProto& GetValueStats() const override {
    return AggregatorValueStatsProto::default_instance();
  }
  const W& GetWeight() const override { return weight_; }

 private:
  T value_{};
  W weight_{};
};

}  // namespace internal

// T: value type; R: result type; Derived: the concrete class, the only kind
// MergeFromAggregator accepts.
template <typename T, typename R, typename Derived>
class Aggregator : public SerializableAggregator {
 public:
  virtual bool Add(const T& value) = 0;

  virtual bool MergeFromAggregator(const Derived& other) = 0;
  virtual absl::Status MergeFromAggregatorWithStatus(const Derived& other) {
    if (MergeFromAggregator(other)) return absl::OkStatus();
    return absl::InternalError(
        "MergeFromAggregator returned false; see ERROR log");
  }

  virtual AggregatorStatsProto GetStats() = 0;
  virtual std::unique_ptr<AggregatorResultIterator<T>> GetResultIterator() = 0;
  // The reference stays valid until the next call or the aggregator's end.
  virtual const R& Result() = 0;
};

template <typename T, typename W, typename R, typename Derived>
class WeightedAggregator : public Aggregator<T, R, Derived> {
 public:
  virtual bool AddWithWeight(const T& value, const W& weight) = 0;
};

}  // namespace dist_proc::aggregation

#endif  // DIST_PROC_AGGREGATION_PUBLIC_AGGREGATOR_H_
