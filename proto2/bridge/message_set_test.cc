/*
 * Checks the generated MessageSet type through its descriptor and through the wire. The descriptor
 * must come from the registered schema file, use the message-set wire format and have no ordinary
 * fields. Its extension range must include 4 and 536870911 but not 3. Items of unregistered
 * extensions must reserialize byte for byte, and each malformed group input must make the parse
 * fail.
 */
#include <string>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "gtest/gtest.h"
#include "proto2/bridge/message_set.pb.h"
#include "testing/wire_bytes.h"

namespace proto2::bridge {
namespace {

using ::orrendel::kestrune::testing::Bytes;

TEST(MessageSetTest, Shape) {
  ASSERT_NE(google::protobuf::DescriptorPool::generated_pool()->FindFileByName(
                "proto2/bridge/message_set.proto"),
            nullptr);
  const auto* descriptor = MessageSet::descriptor();
  EXPECT_EQ(descriptor->full_name(), "proto2.bridge.MessageSet");
  EXPECT_TRUE(descriptor->options().message_set_wire_format());
  EXPECT_EQ(descriptor->field_count(), 0);
  EXPECT_FALSE(descriptor->IsExtensionNumber(3));
  EXPECT_TRUE(descriptor->IsExtensionNumber(4));
  EXPECT_TRUE(descriptor->IsExtensionNumber(536870911));
}

// Items of extensions nobody registered are kept and written back whole.
TEST(MessageSetTest, UnregisteredItemsRoundTrip) {
  const std::string item =
      Bytes({0x0B, 0x10, 0x05, 0x1A, 0x02, 0x08, 0x01, 0x0C});
  MessageSet set;
  // ASSERT rather than EXPECT, because comparing the serialization of a failed parse would only
  // add a misleading second failure.
  ASSERT_TRUE(set.ParseFromString(item));
  EXPECT_EQ(set.SerializeAsString(), item);
}

TEST(MessageSetTest, HostileInput) {
  const std::string hostile[] = {
      Bytes({0x0B, 0x10, 0x05, 0x1A, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
      Bytes({0x0B, 0x10, 0x05}),  // unterminated group
      Bytes({0x0C}),              // stray end group
      std::string(100000, '\x0B'),
  };
  for (const std::string& in : hostile) {
    // A fresh MessageSet for each input, so nothing kept from one rejected parse can affect the
    // next.
    MessageSet set;
    EXPECT_FALSE(set.ParseFromString(in));
  }
}

}  // namespace
}  // namespace proto2::bridge
