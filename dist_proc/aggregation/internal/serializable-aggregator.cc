/*
 * Builds an aggregator that makes its real aggregator only on the first MergeFromProto, passing
 * that state to the factory. Later merges, serialization and memory counts go to the aggregator it
 * made. Reset drops it so the next merge calls the factory again.
 */
#include "dist_proc/aggregation/internal/serializable-aggregator.h"

#include <utility>

#include "base/log/log.h"
#include "third_party/quorbit/util/status/status_extension.h"

namespace dist_proc::aggregation {
namespace {

class LazySerializableAggregator final : public SerializableAggregator {
 public:
  explicit LazySerializableAggregator(SerializableAggregatorFactory factory)
      : factory_(std::move(factory)) {}

  ~LazySerializableAggregator() override {
    // The aggregator may hold something the factory made it from.
    aggregator_.reset();
  }

  void Reset() override { aggregator_.reset(); }

  bool MergeFromProto(const AggregatorStateProto& state) override {
    if (aggregator_ != nullptr) return aggregator_->MergeFromProto(state);
    // The first state is not merged again, so the factory's result is taken to hold it already.
    absl::StatusOr<std::unique_ptr<SerializableAggregator>> created =
        factory_(state);
    // Nothing is kept on failure, so the next merge retries the factory.
    if (!created.ok()) {
      LOG(ERROR) << "Error creating aggregator from proto: "
                 << util::StatusToString(created.status());
      return false;
    }
    if (*created == nullptr) {
      LOG(ERROR) << "Error creating aggregator from proto: the factory "
                    "returned no aggregator";
      return false;
    }
    aggregator_ = *std::move(created);
    return true;
  }

  bool SerializeToProto(AggregatorStateProto* state) override {
    // Before any successful merge there is nothing to write.
    if (aggregator_ == nullptr) return false;
    return aggregator_->SerializeToProto(state);
  }

  int64_t MemoryUsage() override {
    int64_t bytes = sizeof(*this);
    if (aggregator_ != nullptr) bytes += aggregator_->MemoryUsage();
    return bytes;
  }

 private:
  SerializableAggregatorFactory factory_;
  std::unique_ptr<SerializableAggregator> aggregator_;
};

}  // namespace

std::unique_ptr<SerializableAggregator> CreateLazySerializableAggregator(
    SerializableAggregatorFactory factory) {
  return std::make_unique<LazySerializableAggregator>(std::move(factory));
}

}  // namespace dist_proc::aggregation
