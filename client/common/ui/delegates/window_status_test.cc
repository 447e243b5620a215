/*
 * Pins down how WindowStatus reads and writes, since the registry value is exactly its serialized
 * bytes. The checks cover the bytes each sample serializes to and its round trip, the field layout
 * the stored value depends on, where the descriptor is registered, and that malformed or random
 * bytes are rejected or parsed without crashing. Because zero fields are omitted, a stored zero
 * and an absent field read back alike.
 */
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "client/common/ui/delegates/window_status.pb.h"
#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"
#include "testing/wire_bytes.h"

namespace {

using ::orrendel::kestrune::client::internal::WindowStatus;
using ::orrendel::kestrune::testing::Hex;

WindowStatus Make(int32_t x, int32_t y, int32_t width, int32_t height) {
  WindowStatus status;
  status.set_x(x);
  status.set_y(y);
  status.set_width(width);
  status.set_height(height);
  return status;
}

// Negative int32 values take ten varint bytes after the tag, as the -8 and INT32_MIN rows show.
TEST(WindowStatusTest, ZerosAreNotWritten) {
  struct Case {
    WindowStatus status;
    const char* hex;
  };
  const Case cases[] = {
      {Make(0, 0, 1280, 720), "18 80 0a 20 d0 05"},
      {Make(0, 0, 0, 0), ""},
      {Make(10, 20, 800, 600), "08 0a 10 14 18 a0 06 20 d8 04"},
      {Make(-8, 0, 1, 0), "08 f8 ff ff ff ff ff ff ff ff 01 18 01"},
      {Make(INT32_MIN, INT32_MAX, 0, 0),
       "08 80 80 80 80 f8 ff ff ff ff 01 10 ff ff ff ff 07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.ShortDebugString());
    const std::string bytes = c.status.SerializeAsString();
    EXPECT_EQ(Hex(bytes), c.hex);
    // Starting from (1, 2, 3, 4) shows that parsing replaces earlier contents: fields absent from
    // the bytes read back as zero.
    WindowStatus parsed = Make(1, 2, 3, 4);
    ASSERT_TRUE(parsed.ParseFromString(bytes));
    EXPECT_EQ(parsed.x(), c.status.x());
    EXPECT_EQ(parsed.y(), c.status.y());
    EXPECT_EQ(parsed.width(), c.status.width());
    EXPECT_EQ(parsed.height(), c.status.height());
  }
}

// Without presence, a zero x and an x never written cannot be told apart, so only the values
// themselves can be checked on restore.
TEST(WindowStatusTest, FieldsHaveNoPresenceOfTheirOwn) {
  const google::protobuf::Descriptor* descriptor = WindowStatus::descriptor();
  ASSERT_EQ(descriptor->field_count(), 4);
  const char* names[] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    const google::protobuf::FieldDescriptor* field = descriptor->field(i);
    EXPECT_EQ(field->name(), names[i]);
    EXPECT_EQ(field->number(), i + 1);
    EXPECT_EQ(field->type(), google::protobuf::FieldDescriptor::TYPE_INT32);
    EXPECT_FALSE(field->has_presence()) << field->name();
  }
}

// Finding the descriptor by this path and package ties the generated class to its schema file.
TEST(WindowStatusTest, RegisteredUnderItsPath) {
  const google::protobuf::FileDescriptor* file =
      google::protobuf::DescriptorPool::generated_pool()->FindFileByName(
          "client/common/ui/delegates/window_status.proto");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->package(), "orrendel.kestrune.client.internal");
  EXPECT_EQ(file->dependency_count(), 0);
  ASSERT_EQ(file->message_type_count(), 1);
  EXPECT_EQ(file->message_type(0), WindowStatus::descriptor());
}

// The stored value comes from the registry, where anything may have been
// written: parsing must fail or succeed cleanly, never crash.
TEST(WindowStatusTest, HostileBytesParseSafely) {
  const std::string hostile[] = {
      std::string("\x08", 1),  // truncated varint
      std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 11),
      std::string("\x22\xff\xff\xff\xff\x07", 6),  // huge length
      std::string("\x00", 1),                      // field number 0
      std::string("\x0b", 1),                      // start group
  };
  for (const std::string& bytes : hostile) {
    WindowStatus status;
    EXPECT_FALSE(status.ParseFromString(bytes)) << Hex(bytes);
  }
  std::mt19937 random(1234);
  // The random bytes only exercise the parser for crashes; the result is ignored.
  for (int i = 0; i < 20000; ++i) {
    std::string bytes(random() % 32, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    WindowStatus status;
    (void)status.ParseFromString(bytes);
  }
}

}  // namespace
