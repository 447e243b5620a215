// Messages with map fields must have one layout in our code, in the
// generated code and in the protobuf library's own reflection and text
// format, also in a ThreadSanitizer build (which is why this test carries
// the "threads" label): a mismatch shows as fields reading back wrong.
#include <string>
#include <thread>

#include "client/v1/proto/local_state.pb.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"

namespace orrendel::kestrune::client::v1 {
namespace {

TEST(MapLayoutTest, AccessorsReflectionAndTextFormatAgree) {
  LibraryState state;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      R"pb(libraries {
             key: "a"
             value { state_version: 3 }
           }
           state_version: 9)pb",
      &state));
  EXPECT_EQ(state.state_version(), 9);
  ASSERT_EQ(state.libraries().size(), 1u);
  EXPECT_EQ(state.libraries().at("a").state_version(), 3);

  (*state.mutable_libraries())["b"].set_state_version(5);
  state.set_state_version(10);
  std::string text;
  ASSERT_TRUE(google::protobuf::TextFormat::PrintToString(state, &text));
  LibraryState reread;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &reread));
  EXPECT_EQ(reread.state_version(), 10);
  EXPECT_EQ(reread.libraries().at("b").state_version(), 5);

  // Copies made on another thread, through the generated code and through
  // reflection, read the same.
  LibraryState copied;
  LibraryState reflected;
  std::thread worker([&] {
    copied = reread;
    reflected.GetReflection()->Swap(&reflected, &reread);
  });
  worker.join();
  EXPECT_EQ(copied.libraries().size(), 2u);
  EXPECT_EQ(reflected.state_version(), 10);
  EXPECT_EQ(reflected.libraries().at("a").state_version(), 3);
}

}  // namespace
}  // namespace orrendel::kestrune::client::v1
