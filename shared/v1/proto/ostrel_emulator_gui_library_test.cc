/*
 * Checks the wire behaviour of the GUI library's oneof messages and related descriptors. For
 * SidebarUserAction and VmCommand, it verifies that a selected oneof case is serialized even when
 * its value is zero or empty. It also checks that setting one case clears another, and that a
 * plain field is written in field-number order among the cases. A fully populated
 * ShowGameplayWindow is pinned byte by byte. A reserved GuiLibMessage number is shown to be kept
 * as an unknown field without selecting a case, and SidebarState is checked to use its own
 * visibility enum and reserve numbers 1 and 3.
 */
#include <string>

#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/unknown_field_set.h"
#include "gtest/gtest.h"
#include "shared/v1/proto/ostrel_emulator_gui_library.pb.h"
#include "shared/v1/proto/shared.pb.h"
#include "testing/wire_bytes.h"

namespace {

namespace sv1 = ::orrendel::kestrune::shared::v1;
using ::orrendel::kestrune::testing::FromHex;
using ::orrendel::kestrune::testing::Hex;

TEST(SidebarUserActionTest, ZeroValuedCasesAreWritten) {
  // Each row pairs a setter with the oneof case it must select and the exact bytes it must
  // produce; the loop below runs every row.
  struct Case {
    const char* name;
    void (*set)(sv1::SidebarUserAction*);
    sv1::SidebarUserAction::ActionCase expected_case;
    const char* hex;
  };
  const Case cases[] = {
      {"exit_game", [](sv1::SidebarUserAction* a) { a->mutable_exit_game(); },
       sv1::SidebarUserAction::kExitGame, "0a 00"},
      {"set_window_mode",
       [](sv1::SidebarUserAction* a) {
         a->set_set_window_mode(sv1::GameSetting::WINDOW_MODE_UNKNOWN);
       },
       sv1::SidebarUserAction::kSetWindowMode, "10 00"},
      {"show_game_control_hints",
       [](sv1::SidebarUserAction* a) { a->set_show_game_control_hints(false); },
       sv1::SidebarUserAction::kShowGameControlHints, "28 00"},
      {"update_volume_setting",
       [](sv1::SidebarUserAction* a) { a->mutable_update_volume_setting(); },
       sv1::SidebarUserAction::kUpdateVolumeSetting, "3a 00"},
      {"set_sidebar_visibility",
       [](sv1::SidebarUserAction* a) {
         a->set_set_sidebar_visibility(
             sv1::SidebarState::SIDEBAR_VISIBILITY_UNKNOWN);
       },
       sv1::SidebarUserAction::kSetSidebarVisibility, "40 00"},
      {"report_issue",
       [](sv1::SidebarUserAction* a) { a->mutable_report_issue(); },
       sv1::SidebarUserAction::kReportIssue, "4a 00"},
  };
  // Every row is serialized and then parsed back, so both directions must treat the zero-valued
  // member as the selected case; SCOPED_TRACE names the row that fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sv1::SidebarUserAction action;
    c.set(&action);
    EXPECT_EQ(action.action_case(), c.expected_case);
    const std::string bytes = action.SerializeAsString();
    // Each expected output is a bare tag plus a zero or empty length, because a oneof member is
    // written once chosen. For example, 10 00 is field 2 holding enum value 0.
    EXPECT_EQ(Hex(bytes), c.hex);
    sv1::SidebarUserAction parsed;
    ASSERT_TRUE(parsed.ParseFromString(bytes));
    EXPECT_EQ(parsed.action_case(), c.expected_case);
  }
}

TEST(SidebarUserActionTest, SettingACaseClearsThePreviousOne) {
  sv1::SidebarUserAction action;
  action.mutable_update_volume_setting()->set_is_dragging_volume_slider(true);
  // Choosing show_game_control_hints discards the volume setting chosen just before, including its
  // nested flag.
  action.set_show_game_control_hints(true);
  EXPECT_EQ(action.action_case(),
            sv1::SidebarUserAction::kShowGameControlHints);
  EXPECT_FALSE(action.has_update_volume_setting());
  // Only field 5 holding true remains on the wire.
  EXPECT_EQ(Hex(action.SerializeAsString()), "28 01");
}

TEST(VmCommandTest, PlainFieldIsWrittenInNumberOrderAmongTheCases) {
  sv1::VmCommand command;
  command.mutable_show_gameplay_window();
  command.set_is_moving_window(true);
  // show_gameplay_window is field 7 and is_moving_window is field 6, so 30 01 comes before 3a 00
  // even though the case was set first.
  EXPECT_EQ(Hex(command.SerializeAsString()), "30 01 3a 00");

  // Switching the oneof to field 4 replaces the window case but leaves the plain field 6
  // untouched.
  command.mutable_update_sidebar_state()->set_sidebar_visibility(
      sv1::SidebarState::SIDEBAR_VISIBILITY_VISIBLE);
  EXPECT_EQ(command.vm_command_case(), sv1::VmCommand::kUpdateSidebarState);
  EXPECT_TRUE(command.is_moving_window());
  // 22 02 28 02 is field 4 wrapping sidebar_visibility (field 5) set to 2, and it sorts before
  // field 6.
  EXPECT_EQ(Hex(command.SerializeAsString()), "22 02 28 02 30 01");

  const google::protobuf::Descriptor* descriptor = sv1::VmCommand::descriptor();
  // Field 6 belongs to no oneof, which is why it survived the case switch above.
  EXPECT_EQ(descriptor->FindFieldByNumber(6)->containing_oneof(), nullptr);
  for (int number : {1, 2, 3, 5}) {
    EXPECT_TRUE(descriptor->IsReservedNumber(number)) << number;
  }
}

TEST(ShowGameplayWindowTest, FullMessage) {
  sv1::ShowGameplayWindow show;
  show.set_window_title("t");
  show.set_window_icon_path("i");
  show.set_window_mode(sv1::GameSetting::WINDOW_MODE_WINDOWED);
  show.set_gameplay_aspect_ratio(sv1::GameplayWindowState::PORTRAIT_W9_H16);
  // -1 in a plain signed integer field is sign-extended to 64 bits and so takes ten varint bytes:
  // nine ff and a final 01.
  show.set_monitor_handle(-1);
  show.mutable_sidebar_state()->mutable_volume_setting()->set_is_muted(true);
  // 1920 encodes as 80 0f: 1920 & 127 = 0, which with the continuation bit gives 0x80, and 1920 >>
  // 7 = 15.
  show.mutable_guest_display_size()->set_width(1920);
  EXPECT_EQ(Hex(show.SerializeAsString()),
            "0a 01 74 12 01 69 18 02 20 05 "
            "28 ff ff ff ff ff ff ff ff ff 01 "
            "32 04 12 02 10 01 3a 03 08 80 0f");
}

TEST(GuiLibMessageTest, ReservedCaseIsKeptUnknownAndLeavesTheOneofUnset) {
  sv1::GuiLibMessage message;
  // Number 5 is not a known field of GuiLibMessage, so an empty length-delimited field 5 parses
  // into the unknown set.
  ASSERT_TRUE(message.ParseFromString(FromHex("2a 00")));
  EXPECT_EQ(message.message_case(), sv1::GuiLibMessage::MESSAGE_NOT_SET);
  const google::protobuf::UnknownFieldSet& unknown =
      message.GetReflection()->GetUnknownFields(message);
  ASSERT_EQ(unknown.field_count(), 1);
  EXPECT_EQ(unknown.field(0).number(), 5);
  // The unknown entry is written back unchanged, so the round trip loses nothing.
  EXPECT_EQ(Hex(message.SerializeAsString()), "2a 00");
}

TEST(GuiLibMessageTest, InvalidUtf8InAStringFailsToParse) {
  // exception_information { stack_trace: "\xc0" }
  sv1::GuiLibMessage message;
  EXPECT_FALSE(message.ParseFromString(FromHex("32 03 12 01 c0")));
}

TEST(SidebarStateTest, HasItsOwnVisibilityType) {
  // The two visibility enums have distinct descriptors, so they are separate types in generated
  // code.
  EXPECT_NE(sv1::SidebarState_SidebarVisibility_descriptor(),
            sv1::GameSetting_SidebarVisibility_descriptor());
  const google::protobuf::Descriptor* descriptor =
      sv1::SidebarState::descriptor();
  EXPECT_TRUE(descriptor->IsReservedNumber(1));
  EXPECT_TRUE(descriptor->IsReservedNumber(3));
  EXPECT_EQ(descriptor->full_name(),
            "orrendel.kestrune.shared.v1.SidebarState");
}

}  // namespace
