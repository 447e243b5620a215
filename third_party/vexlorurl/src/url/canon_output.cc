// String-backed canonical output.
#include "third_party/vexlorurl/src/url/canon_output.h"

#include <algorithm>

namespace url {

StdStringCanonOutput::StdStringCanonOutput(std::string* str) : str_(str) {
  length_ = static_cast<int32_t>(str_->size());
  // Whatever room the string already has (its inline buffer, or what the caller
  // reserved) is used before anything is allocated.
  const size_t room =
      str_->capacity() < static_cast<size_t>(kDefaultGrowthLimit)
          ? str_->capacity()
          : std::max(str_->size(), static_cast<size_t>(kDefaultGrowthLimit));
  str_->resize(room);
  capacity_ = static_cast<int32_t>(str_->size());
  buffer_ = capacity_ == 0 ? nullptr : str_->data();
}

void StdStringCanonOutput::Grow(int32_t new_capacity) {
  if (new_capacity < 0) new_capacity = 0;
  str_->resize(static_cast<size_t>(new_capacity));
  buffer_ = new_capacity == 0 ? nullptr : str_->data();
  capacity_ = new_capacity;
  if (length_ > capacity_) length_ = capacity_;
}

void StdStringCanonOutput::Finish() {
  str_->resize(static_cast<size_t>(length_));
  buffer_ = length_ == 0 ? nullptr : str_->data();
  capacity_ = length_;
}

}  // namespace url
