// Output of the JSPB printer. `JSONGeneratorImpl` writes straight into the
// buffers of a protobuf zero-copy output stream, so text is copied once.
//
// Not thread-safe; one generator per print. The stream is not owned and must
// outlive the generator. Once the stream refuses a buffer the generator is
// failed and ignores every later write.

#ifndef APPS_JSPB_JSON_GENERATOR_H_
#define APPS_JSPB_JSON_GENERATOR_H_

#include <cstddef>
#include <string>

#include "google/protobuf/io/zero_copy_stream.h"

namespace apps::jspb::internal {

class JSONGenerator {
 public:
  virtual ~JSONGenerator() = default;
  virtual void Print(const char* data, size_t size) = 0;
  virtual void Print(const std::string& text) = 0;
  // True once a write could not be completed.
  virtual bool failed() const = 0;
  virtual void WriteRaw(const char* data, int size) = 0;
};

class JSONGeneratorImpl final : public JSONGenerator {
 public:
  explicit JSONGeneratorImpl(
      google::protobuf::io::ZeroCopyOutputStream* output);
  JSONGeneratorImpl(const JSONGeneratorImpl&) = delete;
  JSONGeneratorImpl& operator=(const JSONGeneratorImpl&) = delete;
  // Hands the unused rest of the current buffer back to the stream, so the
  // stream ends right after the last byte written.
  ~JSONGeneratorImpl() override;

  void Print(const char* data, size_t size) override;
  void Print(const std::string& text) override {
    Print(text.data(), text.size());
  }
  bool failed() const override { return failed_; }
  void WriteRaw(const char* data, int size) override;

  // Single-byte write, the printer's most common one.
  void PrintChar(char c) {
    if (buffer_size_ > 0 && !at_start_of_line_ && c != '\n') {
      *buffer_++ = c;
      --buffer_size_;
      return;
    }
    Print(&c, 1);
  }

 private:
  google::protobuf::io::ZeroCopyOutputStream* const output_;
  char* buffer_ = nullptr;
  int buffer_size_ = 0;
  bool at_start_of_line_ = true;
  bool failed_ = false;
  // Written before the first byte of every line; empty in every generator the
  // printer makes.
  std::string indent_;
};

}  // namespace apps::jspb::internal

#endif  // APPS_JSPB_JSON_GENERATOR_H_
