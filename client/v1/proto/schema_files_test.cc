/*
 * Looks up each client schema file in the generated descriptor pool and checks its syntax,
 * package, imports and counts of messages and enums against a table. The includes link in the
 * generated code so that the pool holds these files. CountNested walks each top-level message
 * recursively, so the totals take in nested types and map entry messages.
 */
#include <string>
#include <vector>

// Linking the generated code registers the files; nothing else is used here.
#include "client/v1/proto/client_context.pb.h"
#include "client/v1/proto/desktop.pb.h"
#include "client/v1/proto/local_state.pb.h"
#include "client/v1/proto/machine_tier.pb.h"
#include "client/v1/proto/notification_settings.pb.h"
#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"

namespace {

using ::google::protobuf::Descriptor;
using ::google::protobuf::DescriptorPool;
using ::google::protobuf::FileDescriptor;

// Expected shape of one file. The all_ counts are what CountNested's recursive walk, plus the
// file's top-level enums, must sum to.
struct FileShape {
  const char* path;
  FileDescriptor::Syntax syntax;
  std::vector<std::string> dependencies;  // in import order
  int top_level_messages;
  int all_messages;  // nested ones and map entries included
  int top_level_enums;
  int all_enums;
};

// Counts the message itself and the enums declared directly in it, then recurses into its nested
// types. A message with no nested types therefore adds exactly one message.
void CountNested(const Descriptor* message, int* messages, int* enums) {
  ++*messages;
  *enums += message->enum_type_count();
  for (int i = 0; i < message->nested_type_count(); ++i) {
    CountNested(message->nested_type(i), messages, enums);
  }
}

TEST(ClientSchemaFilesTest, RegisteredUnderTheirPathsWithTheirShape) {
  const std::string annotations =
      "storage/pelmark/annotations/proto/semantic_annotations.proto";
  const std::string shared = "shared/v1/proto/shared.proto";
  // For local_state.proto, 22 top-level messages against 24 in all means two nested messages. Its
  // 7 enums all sit inside messages, since it has no top-level enums.
  const FileShape shapes[] = {
      {"client/v1/proto/machine_tier.proto",
       FileDescriptor::SYNTAX_PROTO3,
       {},
       0,
       0,
       1,
       1},
      {"client/v1/proto/notification_settings.proto",
       FileDescriptor::SYNTAX_PROTO3,
       {shared},
       2,
       2,
       0,
       0},
      {"client/v1/proto/client_context.proto",
       FileDescriptor::SYNTAX_PROTO2,
       {"client/v1/proto/machine_tier.proto", shared, annotations},
       1,
       1,
       0,
       0},
      {"client/v1/proto/local_state.proto",
       FileDescriptor::SYNTAX_PROTO3,
       {shared, annotations},
       22,
       24,
       0,
       7},
      {"client/v1/proto/desktop.proto",
       FileDescriptor::SYNTAX_PROTO3,
       {"apps/jspb/jspb.proto", "client/v1/proto/notification_settings.proto",
        "shared/v1/proto/corvath_metadata.proto", shared, annotations},
       38,
       39,
       3,
       6},
  };
  for (const FileShape& shape : shapes) {
    SCOPED_TRACE(shape.path);
    const FileDescriptor* file =
        DescriptorPool::generated_pool()->FindFileByName(shape.path);
    // ASSERT ends the whole test on a missing file, because the checks below would dereference the
    // null pointer.
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->syntax(), shape.syntax);
    EXPECT_EQ(file->package(), "orrendel.kestrune.client.v1");
    // Dependencies compare as names in the order the file imports them, so reordering the imports
    // fails the test.
    std::vector<std::string> dependencies;
    for (int i = 0; i < file->dependency_count(); ++i) {
      dependencies.push_back(file->dependency(i)->name());
    }
    EXPECT_EQ(dependencies, shape.dependencies);
    EXPECT_EQ(file->message_type_count(), shape.top_level_messages);
    EXPECT_EQ(file->enum_type_count(), shape.top_level_enums);
    int messages = 0;
    // Starts from the top-level enums, because CountNested adds only enums declared inside
    // messages.
    int enums = file->enum_type_count();
    for (int i = 0; i < file->message_type_count(); ++i) {
      CountNested(file->message_type(i), &messages, &enums);
    }
    EXPECT_EQ(messages, shape.all_messages);
    EXPECT_EQ(enums, shape.all_enums);
    // None of these files may declare extensions or services.
    EXPECT_EQ(file->extension_count(), 0);
    EXPECT_EQ(file->service_count(), 0);
  }
}

}  // namespace
