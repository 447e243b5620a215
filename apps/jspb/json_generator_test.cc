/*
 * Tests JSONGeneratorImpl against protobuf's string and array output streams, covering text that
 * spans several buffers, a stream that runs out of space, and newlines sent through both Print and
 * PrintChar.
 */
#include "apps/jspb/json_generator.h"

#include <string>

#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "gtest/gtest.h"

namespace apps::jspb::internal {
namespace {

TEST(JSONGeneratorImplTest, WritesAcrossBuffersAndBacksUpTheRest) {
  const std::string text(1000, 'x');
  std::string out;
  {
    google::protobuf::io::StringOutputStream stream(&out);
    JSONGeneratorImpl generator(&stream);
    generator.Print("[", 1);
    generator.Print(text);
    generator.PrintChar(']');
    EXPECT_FALSE(generator.failed());
  }
  // Checked after the generator is destroyed, because its destructor backs up the unused buffer
  // and so trims the string to the bytes written.
  EXPECT_EQ(out, "[" + text + "]");
}

TEST(JSONGeneratorImplTest, FailsWhenTheStreamRefuses) {
  char buffer[8];
  {
    // Blocks of 3, 3 and 2 bytes: "0123456" leaves 1 byte free, so "789" writes only '7' before
    // Next fails, and the destructor has nothing to back up.
    google::protobuf::io::ArrayOutputStream stream(buffer, sizeof(buffer), 3);
    JSONGeneratorImpl generator(&stream);
    generator.Print("0123456", 7);
    EXPECT_FALSE(generator.failed());
    generator.Print("789", 3);
    EXPECT_TRUE(generator.failed());
    generator.Print("a", 1);  // Ignored.
    EXPECT_TRUE(generator.failed());
  }
  EXPECT_EQ(std::string(buffer, 8), "01234567");
}

TEST(JSONGeneratorImplTest, LineBreaksArePassedThrough) {
  std::string out;
  {
    google::protobuf::io::StringOutputStream stream(&out);
    JSONGeneratorImpl generator(&stream);
    generator.Print(std::string("a\nb\n"));
    // A newline from PrintChar takes the Print path, which sets the start-of-line flag; with an
    // empty indent nothing extra is written before 'c'.
    generator.PrintChar('\n');
    generator.PrintChar('c');
  }
  EXPECT_EQ(out, "a\nb\n\nc");
}

}  // namespace
}  // namespace apps::jspb::internal
