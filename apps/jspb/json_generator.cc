/*
 * Writes printer text straight into buffers borrowed from a zero-copy output stream. Print cuts
 * text after each newline, so the start-of-line flag is set once that newline has been written,
 * and passes WriteRaw pieces of at most 2^30 bytes. WriteRaw writes the indent before the first
 * piece of a line, fills the current buffer and asks the stream for the next one. The destructor
 * hands the unused tail of the last buffer back.
 */
#include "apps/jspb/json_generator.h"

#include <cstring>

namespace apps::jspb::internal {

JSONGeneratorImpl::JSONGeneratorImpl(
    google::protobuf::io::ZeroCopyOutputStream* output)
    : output_(output) {}

JSONGeneratorImpl::~JSONGeneratorImpl() {
  if (buffer_size_ > 0) output_->BackUp(buffer_size_);
}

void JSONGeneratorImpl::Print(const char* data, size_t size) {
  size_t pos = 0;
  while (pos < size && !failed_) {
    const void* nl = std::memchr(data + pos, '\n', size - pos);
    // end is one past the newline, so each newline goes out with its line: for "a\nb", end is 2
    // (writing "a\n"), and then 3 (writing "b").
    size_t end =
        nl == nullptr
            ? size
            : static_cast<size_t>(static_cast<const char*>(nl) - data) + 1;
    // WriteRaw takes an int; split oversized texts.
    while (pos < end && !failed_) {
      size_t chunk = end - pos;
      if (chunk > (1u << 30)) chunk = 1u << 30;
      WriteRaw(data + pos, static_cast<int>(chunk));
      pos += chunk;
    }
    if (nl != nullptr) at_start_of_line_ = true;
  }
}

void JSONGeneratorImpl::WriteRaw(const char* data, int size) {
  if (size <= 0 || failed_) return;
  if (at_start_of_line_) {
    at_start_of_line_ = false;
    if (!indent_.empty()) {
      WriteRaw(indent_.data(), static_cast<int>(indent_.size()));
      if (failed_) return;
    }
  }
  // Fills what is left of the current buffer, then takes the stream's next buffer, until the rest
  // of the data fits.
  while (size > buffer_size_) {
    if (buffer_size_ > 0) {
      std::memcpy(buffer_, data, buffer_size_);
      data += buffer_size_;
      size -= buffer_size_;
    }
    void* next = nullptr;
    int next_size = 0;
    // Streams may hand out empty buffers; keep asking.
    do {
      if (!output_->Next(&next, &next_size)) {
        buffer_ = nullptr;
        buffer_size_ = 0;
        failed_ = true;
        return;
      }
    } while (next_size == 0);
    buffer_ = static_cast<char*>(next);
    buffer_size_ = next_size;
  }
  std::memcpy(buffer_, data, size);
  buffer_ += size;
  buffer_size_ -= size;
}

}  // namespace apps::jspb::internal
