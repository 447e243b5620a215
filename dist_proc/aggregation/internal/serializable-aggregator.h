// An aggregator made on demand: it holds a factory that builds an aggregator
// from a serialized state, and the first successful MergeFromProto builds it
// from that state. Later calls go to the built aggregator; Reset drops it,
// and serializing while none exists fails without touching the state.
//
// Not thread-safe; one thread at a time.
#ifndef DIST_PROC_AGGREGATION_INTERNAL_SERIALIZABLE_AGGREGATOR_H_
#define DIST_PROC_AGGREGATION_INTERNAL_SERIALIZABLE_AGGREGATOR_H_

#include <memory>

#include "absl/functional/any_invocable.h"
#include "absl/status/statusor.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "dist_proc/aggregation/public/aggregator.h"

namespace dist_proc::aggregation {

using SerializableAggregatorFactory =
    absl::AnyInvocable<absl::StatusOr<std::unique_ptr<SerializableAggregator>>(
        const AggregatorStateProto&)>;

std::unique_ptr<SerializableAggregator> CreateLazySerializableAggregator(
    SerializableAggregatorFactory factory);

}  // namespace dist_proc::aggregation

#endif  // DIST_PROC_AGGREGATION_INTERNAL_SERIALIZABLE_AGGREGATOR_H_
