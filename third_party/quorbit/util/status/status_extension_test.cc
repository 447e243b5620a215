/*
 * Exercises the hidden-payload layer through its public functions. It covers source locations
 * recorded by MakeStatus, AddSourceLocation and MoveStatusAndAddSourceLocation, and reading them
 * back from hand-written or random payload bytes. It also covers stack-trace capture under the
 * save-stack-trace flag and the first-printer-wins payload printer. Location expectations go
 * through status_testing's Locations helper, and VisiblePayloads collects what
 * ForEachStatusPayload shows. Stack-trace tests flip a global flag, so a flag saver restores it to
 * keep other tests at the default of off.
 */
#include "third_party/quorbit/util/status/status_extension.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "third_party/quorbit/base/examine_stack.h"
#include "third_party/quorbit/util/status/status.h"
#include "third_party/quorbit/util/status/status_testing.h"

namespace util {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;
using ::testing::SizeIs;

using ::util::status_testing::Location;
using ::util::status_testing::Locations;

// Copies each visible payload into a (url, bytes) pair in visiting order, so one ElementsAre
// checks both that hidden payloads are absent and what remains.
std::vector<std::pair<std::string, std::string>> VisiblePayloads(
    const absl::Status& status) {
  std::vector<std::pair<std::string, std::string>> out;
  ForEachStatusPayload(
      status, [&](absl::string_view url, const absl::Cord& payload) {
        out.emplace_back(std::string(url), std::string(payload));
      });
  return out;
}

TEST(SourceLocationTest, CurrentIsTheCallSite) {
  SourceLocation here = SourceLocation::current();
  // current() was called on the line above, hence __LINE__ - 1; later tests recover the expected
  // line the same way.
  EXPECT_EQ(here.line(), static_cast<uint32_t>(__LINE__ - 1));
  EXPECT_STREQ(here.file_name(), __FILE__);
  // A default location and one with a null name both count as empty, which is the case
  // AddSourceLocation skips.
  EXPECT_TRUE(SourceLocation().empty());
  EXPECT_TRUE(SourceLocation(3, nullptr).empty());
}

TEST(StatusSourceLocationsTest, MakeStatusRecordsTheCaller) {
  absl::Status status = MakeStatus(absl::StatusCode::kNotFound, "gone");
  // MakeStatus's defaulted location argument is evaluated at the call, so the recorded line is the
  // call's line, one above this one.
  const uint32_t line = __LINE__ - 1;
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(status.message(), "gone");
  EXPECT_THAT(Locations(status), ElementsAre(Location{__FILE__, line}));
  // The list travels with copies.
  absl::Status copy = status;
  EXPECT_THAT(Locations(copy), ElementsAre(Location{__FILE__, line}));
}

TEST(StatusSourceLocationsTest, AppendKeepsOrderAndIgnoresOkAndEmpty) {
  absl::Status status =
      MakeStatus(absl::StatusCode::kInternal, "x", SourceLocation(1, "a.cc"));
  AddSourceLocation(&status, SourceLocation(2, "b.cc"));
  // An empty file name and a default location are both skipped, so only three records remain.
  AddSourceLocation(&status, SourceLocation(3, ""));
  AddSourceLocation(&status, SourceLocation());
  std::string heap_name = "dynamic/name.cc";
  AddSourceLocation(&status, SourceLocation(4, heap_name.c_str()));
  // Overwriting the buffer after the call shows the name was copied into the payload; reading back
  // still gives the original text.
  heap_name.assign("overwritten....");  // The status holds its own copy.
  EXPECT_THAT(Locations(status),
              ElementsAre(Location{"a.cc", 1}, Location{"b.cc", 2},
                          Location{"dynamic/name.cc", 4}));

  absl::Status ok;
  // An OK status takes no payload: it stays OK and reads back no locations.
  AddSourceLocation(&ok, SourceLocation(5, "c.cc"));
  EXPECT_TRUE(ok.ok());
  EXPECT_THAT(GetSourceLocations(ok), IsEmpty());
  EXPECT_TRUE(MakeStatus(absl::StatusCode::kOk, "ignored").ok());
  // With kOk, MakeStatus returns a status equal to OkStatus, so no hidden payload was attached.
  EXPECT_EQ(MakeStatus(absl::StatusCode::kOk, "ignored"), absl::OkStatus());
}

TEST(StatusSourceLocationsTest, MoveStatusAndAddSourceLocation) {
  absl::Status status = absl::DataLossError("d");
  // The default argument records this line as the location.
  absl::Status moved = MoveStatusAndAddSourceLocation(std::move(status));
  const uint32_t line = __LINE__ - 1;
  EXPECT_EQ(moved.code(), absl::StatusCode::kDataLoss);
  EXPECT_THAT(Locations(moved), ElementsAre(Location{__FILE__, line}));
  EXPECT_TRUE(MoveStatusAndAddSourceLocation(absl::OkStatus()).ok());
}

TEST(StatusSourceLocationsTest, InterningGivesStablePointers) {
  absl::Status status = MakeStatus(absl::StatusCode::kInternal, "x");
  // Each call decodes the payload afresh, and interning makes both calls return the same pointer
  // for the same name.
  const char* first = GetSourceLocations(status)[0].file_name();
  const char* second = GetSourceLocations(status)[0].file_name();
  EXPECT_EQ(first, second);
}

// Someone else's bytes under our type URL read as far as they make sense.
TEST(StatusSourceLocationsTest, HostilePayloadBytes) {
  absl::Status status = absl::InternalError("x");
  status.SetPayload(kSourceLocationsPayloadUrl,
                    absl::Cord(absl::string_view("\x07\x04"
                                                 "ab.c"
                                                 "\x08\xff\xff\xff\xff\x0f",
                                                 12)));
  // Only the first, well-formed record is returned; decoding stops at the first record that does
  // not read completely.
  EXPECT_THAT(Locations(status), ElementsAre(Location{"ab.c", 7}));

  // Fixed seed, so a failure repeats. Each payload is 0 to 23 random bytes, and every name read
  // back must fit inside the payload it came from.
  std::mt19937 rng(3);
  for (int i = 0; i < 5000; ++i) {
    std::string bytes(rng() % 24, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    status.SetPayload(kSourceLocationsPayloadUrl, absl::Cord(bytes));
    for (SourceLocation l : GetSourceLocations(status)) {
      EXPECT_LE(std::strlen(l.file_name()), bytes.size());
    }
  }
}

class StackTraceTest : public ::testing::Test {
 protected:
  // Restores every flag when each test ends, so turning the stack-trace flag on here cannot leak
  // into other tests.
  absl::FlagSaver saver_;
};

// Noinline, with work after the MakeStatus call, so this function keeps its own frame and can show
// up as the first captured frame.
ABSL_ATTRIBUTE_NOINLINE absl::Status DistinctiveStatusMaker() {
  absl::Status status = MakeStatus(absl::StatusCode::kAborted, "a");
  asm volatile("" ::: "memory");
  return status;
}

TEST_F(StackTraceTest, CapturedOnlyWhenTheFlagIsOn) {
  EXPECT_FALSE(SaveStackTraceEnabled());
  // With the flag at its default of off, no trace payload is stored.
  EXPECT_THAT(GetStatusStackTrace(DistinctiveStatusMaker()), IsEmpty());

  // Setting the flag turns on SaveStackTraceEnabled, which shows the flag drives the process-wide
  // setting.
  absl::SetFlag(&FLAGS_util_status_save_stack_trace, true);
  EXPECT_TRUE(SaveStackTraceEnabled());
  std::vector<void*> frames = GetStatusStackTrace(DistinctiveStatusMaker());
  ASSERT_THAT(frames, Not(IsEmpty()));
  // One capture keeps at most kMaxStatusStackFrames addresses.
  EXPECT_LE(frames.size(), static_cast<size_t>(kMaxStatusStackFrames));
  // The two innermost frames (the capture and MakeStatus) are left out: the
  // trace starts at the function that asked for the status.
  EXPECT_THAT(base::FormatStackFrames({frames.data(), 1}, true),
              HasSubstr("DistinctiveStatusMaker"));
  // OK statuses return before any capture, so they carry no trace.
  EXPECT_THAT(GetStatusStackTrace(MakeStatus(absl::StatusCode::kOk, "")),
              IsEmpty());

  absl::SetFlag(&FLAGS_util_status_save_stack_trace, false);
  EXPECT_FALSE(SaveStackTraceEnabled());
}

TEST_F(StackTraceTest, HiddenFromVisitorsAndText) {
  absl::SetFlag(&FLAGS_util_status_save_stack_trace, true);
  absl::Status status = MakeStatus(absl::StatusCode::kAborted, "a");
  status.SetPayload("type.example/visible", absl::Cord("v"));
  // Both hidden payloads exist here, yet the visitor and the text form show only the visible one.
  ASSERT_THAT(GetStatusStackTrace(status), Not(IsEmpty()));
  ASSERT_THAT(GetSourceLocations(status), SizeIs(1));
  EXPECT_THAT(VisiblePayloads(status),
              ElementsAre(Pair("type.example/visible", "v")));
  EXPECT_EQ(StatusToString(status), "ABORTED: a [type.example/visible='v']");
}

TEST_F(StackTraceTest, SetAndClear) {
  absl::Status status = absl::InternalError("x");
  // Arbitrary values: the addresses are only stored and compared, never followed.
  void* frames[] = {reinterpret_cast<void*>(0x1234),
                    reinterpret_cast<void*>(0x5678)};
  SetStatusStackTrace(&status, frames);
  EXPECT_THAT(GetStatusStackTrace(status), ElementsAre(frames[0], frames[1]));
  // An empty span removes the payload.
  SetStatusStackTrace(&status, {});
  EXPECT_THAT(GetStatusStackTrace(status), IsEmpty());
  // A partial frame at the end of foreign bytes is ignored.
  status.SetPayload(kStackTracePayloadUrl, absl::Cord("123456789"));
  // With 8-byte pointers, nine bytes hold one whole address and the ninth byte is dropped.
  EXPECT_THAT(GetStatusStackTrace(status), SizeIs(1));
}

TEST(StatusToStringTest, Forms) {
  EXPECT_EQ(StatusToString(absl::OkStatus()), "OK");
  EXPECT_EQ(StatusToString(absl::NotFoundError("m")), "NOT_FOUND: m");
  // An empty message still keeps the ": " separator.
  EXPECT_EQ(StatusToString(absl::NotFoundError("")), "NOT_FOUND: ");
  absl::Status status = absl::UnknownError("u");
  // No "/" in the URL: the printer declines and the bytes are escaped.
  status.SetPayload("odd", absl::Cord(absl::string_view("\x01z'", 3)));
  // The expected text escapes both the control byte and the quote, as CHexEscape does.
  EXPECT_EQ(StatusToString(status), "UNKNOWN: u [odd='\\x01z\\'']");
}

// Renders every payload the same way; used only to see that a second installation is refused.
absl::optional<std::string> OtherPrinter(absl::string_view, const absl::Cord&) {
  return "other";
}

TEST(PayloadPrinterTest, FirstPrinterStays) {
  // The status library installed its printer at start-up.
  ASSERT_EQ(GetStatusPayloadPrinter(), &FormatStatusPayload);
  // Both a different printer and null are refused, and the installed printer is unchanged
  // afterwards.
  EXPECT_FALSE(SetStatusPayloadPrinter(&OtherPrinter));
  EXPECT_FALSE(SetStatusPayloadPrinter(nullptr));
  EXPECT_EQ(GetStatusPayloadPrinter(), &FormatStatusPayload);

  // An error-space status whose payload the installed printer renders as space name and code.
  absl::Status status = MakeErrorSpaceStatus(UnknownErrorSpace(), 7, "m");
  const std::string expected =
      "UNKNOWN: m [type.googleapis.com/util.ErrorSpacePayload="
      "'UnknownErrorSpace::UNKNOWN (code=7)']";
  EXPECT_EQ(StatusToString(status), expected);
  // abseil's own text form uses the same printer (it also shows the
  // hidden locations payload, which is why ours exists).
  EXPECT_THAT(status.ToString(),
              HasSubstr("'UnknownErrorSpace::UNKNOWN (code=7)'"));
}

}  // namespace
}  // namespace util
