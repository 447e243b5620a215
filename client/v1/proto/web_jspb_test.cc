// Pushes reach the page as JSPB: positions are field numbers, so every case
// and the whole synced state must survive the codec unchanged.

#include <cstdint>
#include <string>

#include "absl/status/statusor.h"
#include "apps/jspb/jspb_format.h"
#include "client/v1/proto/local_state.pb.h"
#include "client/v1/proto/web.pb.h"
#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"
#include "shared/v1/proto/shared.pb.h"
#include "testing/message_filler_testing.h"

namespace {

namespace cv1 = ::orrendel::kestrune::client::v1;
namespace sv1 = ::orrendel::kestrune::shared::v1;
using ::google::protobuf::util::MessageDifferencer;

// Serializes with the default JSPB format. On failure it records a test failure and returns an
// empty string, so the caller's later parse check fails instead of reading an error value.
std::string Print(const google::protobuf::Message& message) {
  absl::StatusOr<std::string> text =
      apps::jspb::DefaultJspbFormat().Serialize(message);
  EXPECT_TRUE(text.ok()) << text.status();
  return text.ok() ? *text : std::string();
}

TEST(WebRequestJspbTest, FullLocalStateRoundTrips) {
  cv1::UpdateLocalStateRequest push;
  // FillEveryField sets the local state's fields. The assert confirms that the repeated
  // install_locations got two entries.
  orrendel::kestrune::testing::FillEveryField(push.mutable_local_state());
  ASSERT_EQ(push.local_state().install_locations_size(), 2);

  cv1::WebRequest request;
  // The push is attached by pointer without a copy. It is released right after printing so that
  // the request's destructor leaves the stack object alone.
  request.unsafe_arena_set_allocated_update_local_state_request(&push);
  const std::string text = Print(request);
  request.unsafe_arena_release_update_local_state_request();

  // The text must begin with four nulls for the reserved numbers 1 to 4, followed by case 5 as a
  // nested array. rfind at position 0 makes this a prefix check.
  ASSERT_EQ(text.rfind("[null,null,null,null,[[", 0), 0u) << text;
  cv1::WebRequest parsed;
  ASSERT_TRUE(apps::jspb::DefaultJspbFormat().Parse(text, &parsed)) << text;
  ASSERT_EQ(parsed.request_case(), cv1::WebRequest::kUpdateLocalStateRequest);
  EXPECT_TRUE(MessageDifferencer::Equals(
      parsed.update_local_state_request().local_state(), push.local_state()))
      << text;
}

TEST(WebRequestJspbTest, EveryCaseRoundTrips) {
  // Takes the WebRequest's only oneof. Each iteration fills one case through reflection, which
  // also selects that case, and then compares the whole request after a print-and-parse round
  // trip.
  const google::protobuf::OneofDescriptor* oneof =
      cv1::WebRequest::descriptor()->oneof_decl(0);
  for (int i = 0; i < oneof->field_count(); ++i) {
    const google::protobuf::FieldDescriptor* field = oneof->field(i);
    SCOPED_TRACE(field->name());
    cv1::WebRequest request;
    orrendel::kestrune::testing::FillEveryField(
        request.GetReflection()->MutableMessage(&request, field));
    const std::string text = Print(request);
    cv1::WebRequest parsed;
    ASSERT_TRUE(apps::jspb::DefaultJspbFormat().Parse(text, &parsed)) << text;
    EXPECT_TRUE(MessageDifferencer::Equals(request, parsed))
        << text << "\n"
        << parsed.DebugString();
  }
}

TEST(WebRequestJspbTest, PushTextsByPosition) {
  cv1::WebRequest empty;
  // An empty request prints as an empty array, with no trailing nulls.
  EXPECT_EQ(Print(empty), "[]");

  sv1::UserSettingsState settings;
  settings.set_game_auto_update_enabled(true);
  settings.set_cursor_type(sv1::CURSOR_TYPE_WHITE_64X64);
  cv1::WebRequest request;
  request.unsafe_arena_set_allocated_user_settings_state(&settings);
  // Case 7 puts the settings at array index 6. Inside it, the bool prints as 1 at index 1, and the
  // enum prints as its number at index 5.
  EXPECT_EQ(Print(request),
            "[null,null,null,null,null,null,[null,1,null,null,null,3]]");
  request.unsafe_arena_release_user_settings_state();

  cv1::UpdateNotificationSettingsStateRequest notifications;
  notifications.set_is_windows_notification_setting_enabled(false);
  // A false on a field with presence is written as 0, not left as null.
  EXPECT_EQ(Print(notifications), "[null,0]");

  cv1::UpdateInstallLocationInfoRequest locations;
  auto* info = locations.add_install_location_space_info();
  info->set_total_space_bytes(0);
  info->set_free_space_bytes(int64_t{1} << 40);
  locations.set_error_message("");
  // The 2^40 free space prints as a plain number, 1099511627776, and the empty error message
  // prints as an empty string, because both fields are set.
  EXPECT_EQ(Print(locations), "[[[null,0,1099511627776]],\"\"]");

  cv1::OpenPostGameSurveyRequest survey;
  (*survey.mutable_product_metadata())["b"] = "2";
  (*survey.mutable_product_metadata())["a"] = "1";
  // Map entries print as key-value pairs sorted by key, not in insertion order: "a" comes before
  // "b" although "b" was inserted first.
  EXPECT_EQ(Print(survey), "[null,null,null,[[\"a\",\"1\"],[\"b\",\"2\"]]]");
}

}  // namespace
