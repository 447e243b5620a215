// Frames come from another process: whatever bytes arrive, parsing a Datagram
// must not crash, hang or allocate what a length merely claims, and a frame
// that parses must re-serialize to bytes that parse back to the same bytes.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "gtest/gtest.h"
#include "logging/event_codes.pb.h"
#include "service/v1/proto/ipc.pb.h"
#include "testing/wire_bytes.h"

namespace {

namespace sv1 = ::orrendel::kestrune::service::v1;
using ::orrendel::kestrune::testing::FromHex;
using ::orrendel::kestrune::testing::Hex;
using ::orrendel::kestrune::testing::Wire;

// Parses `bytes` both ways and checks that an accepted frame is stable.
void ParseAndCheck(const std::string& bytes) {
  // The full parse also requires every required field to be set, and only a frame it accepts is
  // re-serialized. The check is that bytes written once, parsed and written again come out the
  // same. It does not compare them with the input, because input may be non-canonical; for
  // example, unknown fields are written after known ones.
  sv1::Datagram datagram;
  if (datagram.ParseFromString(bytes)) {
    const std::string once = Wire(datagram);
    sv1::Datagram again;
    // Streaming Hex(bytes) makes a failure show the exact input that produced it, so the case can
    // be replayed.
    ASSERT_TRUE(again.ParseFromString(once)) << Hex(bytes);
    ASSERT_EQ(Wire(again), once) << Hex(bytes);
  }
  // The partial parse skips the required-field check, so it accepts frames the full parse rejects
  // and also covers re-serializing incomplete messages.
  sv1::Datagram partial;
  if (partial.ParsePartialFromString(bytes)) {
    const std::string once = Wire(partial);
    sv1::Datagram again;
    ASSERT_TRUE(again.ParsePartialFromString(once)) << Hex(bytes);
    ASSERT_EQ(Wire(again), once) << Hex(bytes);
  }
}

// Valid frames that reach deep into the schema: the mutations start here.
std::vector<std::string> Seeds() {
  // Each block builds one valid Datagram through a different case, reaching nested messages, maps,
  // enums and repeated fields, so mutations start from frames that already get deep into the
  // parser.
  std::vector<std::string> seeds;
  {
    sv1::Datagram d;
    d.set_request_id("12");
    sv1::InstallGameRequest* install = d.mutable_install_game_request();
    install->set_package_name("com.example");
    // Calling mutable_ with no setter still marks each submessage on the path as present, so it is
    // written as an empty nested message.
    install->mutable_corvath_metadata()->mutable_installation_details();
    install->mutable_volume_id()->set_volume_id("C:");
    seeds.push_back(Wire(d));
  }
  {
    sv1::Datagram d;
    d.set_request_id("s1");
    sv1::GuestLogEvent* event =
        d.mutable_guest_log_events_request()->add_guest_log_events();
    event->set_event_code(::kestrune::logging::KLT_RUNNING_TIME);
    event->set_subject("s");
    auto* sketch = event->mutable_metrics_recorder_message()
                       ->mutable_record_details()
                       ->mutable_statistics()
                       ->mutable_kll_sketch();
    sketch->set_type(dist_proc::aggregation::KLL_QUANTILES);
    sketch->set_num_values(2);
    seeds.push_back(Wire(d));
  }
  {
    sv1::Datagram d;
    d.set_request_id("s2");
    sv1::OstrelVmSystemHealthReport* report =
        d.mutable_ostrel_vm_system_health_report();
    auto* metrics = report->add_gpu_performance_metrics_reports();
    (*metrics->mutable_metrics())[30].set_frames_per_second(59.5f);
    (*metrics->mutable_metrics())[-1];
    seeds.push_back(Wire(d));
  }
  {
    sv1::Datagram d;
    d.set_request_id("s3");
    auto* survey = d.mutable_open_post_game_survey_request();
    (*survey->mutable_product_metadata())["k"] = "v";
    survey->set_session_duration_seconds(-3);
    seeds.push_back(Wire(d));
  }
  {
    sv1::Datagram d;
    d.set_request_id("s4");
    auto* state = d.mutable_user_state();
    state->mutable_tasks()->add_running_tasks()->add_process_infos()->set_pid(
        7);
    state->mutable_marrowfin_readiness_state()->add_blocking_reasons(
        sv1::MarrowfinReadinessState::NO_DEVICE_ID);
    state->mutable_selvane_install_sessions()
        ->add_install_sessions()
        ->mutable_finished()
        ->set_result(sv1::SelvaneInstallSession::Finished::COMPLETED);
    // Appends to the valid frame the same bytes that datagram_test's unknown-field test treats as
    // unused number 59, so this seed also carries an unknown field.
    seeds.push_back(Wire(d) + FromHex("da 03 02 ab cd"));
  }
  {
    // A response frame rather than a request, using the response_body oneof with an empty case and
    // terminal_response set.
    sv1::Datagram d;
    d.set_response_to("7");
    d.set_terminal_response(true);
    d.mutable_empty_response();
    seeds.push_back(Wire(d));
  }
  return seeds;
}

TEST(DatagramFuzzTest, RandomBytes) {
  // A fixed seed, so every run produces the same 100000 inputs and any failure can be reproduced.
  std::mt19937 random(20260101);
  // Lengths from 0 to 96 inclusive, so the empty frame is among the inputs; it parses as an empty
  // datagram.
  std::uniform_int_distribution<int> length(0, 96);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 100000; ++i) {
    std::string bytes(length(random), '\0');
    for (char& c : bytes) c = static_cast<char>(byte(random));
    ParseAndCheck(bytes);
    // Stops at the first fatal ASSERT inside ParseAndCheck; without this check one bug could
    // report up to 100000 failures.
    if (HasFatalFailure()) return;
  }
}

TEST(DatagramFuzzTest, MutatedFrames) {
  // One generator shared by all seeds, so the mutants of a later seed depend on how many numbers
  // the earlier seeds drew.
  std::mt19937 random(7);
  for (const std::string& seed : Seeds()) {
    ParseAndCheck(seed);
    for (int i = 0; i < 10000; ++i) {
      std::string bytes = seed;
      // One to four edits per mutant. The loop ends early once a truncation empties the string,
      // because `at` needs a nonempty string to index.
      const int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const size_t at = random() % bytes.size();
        switch (random() % 5) {
          case 0:
            // Flips one bit chosen from 0 to 7.
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
            break;
          case 1:
            bytes[at] = static_cast<char>(random());
            break;
          case 2:
            // Truncates at `at`. With at equal to 0 the string becomes empty, which ends the
            // remaining edits.
            bytes.resize(at);
            break;
          case 3:
            bytes.insert(at, 1, static_cast<char>(random()));
            break;
          default:
            // Duplicates up to 7 bytes starting at `at`. substr clips at the end of the string: at
            // size - 2 with a draw of 5, only 2 bytes are copied.
            bytes.insert(at, bytes.substr(at, random() % 8));
            break;
        }
      }
      ParseAndCheck(bytes);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(DatagramFuzzTest, HostileFramesAreRejected) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string deep_groups;
  // Built at runtime because it is far too long for a hex literal. None of the groups it opens is
  // ever closed.
  for (int i = 0; i < 100000; ++i) deep_groups += "\x1b";  // start group 3
  const Case cases[] = {
      // install_game_request claiming 2^31 - 1 bytes in a short frame.
      {"length_beyond_frame", FromHex("42 ff ff ff ff 07 0a 01 67")},
      // A length that does not fit 32 bits.
      {"length_overflow", FromHex("a2 03 ff ff ff ff ff ff ff ff 01")},
      // A nested length longer than its parent.
      {"nested_length_beyond_parent", FromHex("42 03 0a 7f 67")},
      // An eleven-byte varint.
      {"overlong_varint", FromHex("20 ff ff ff ff ff ff ff ff ff ff 01")},
      {"truncated_tag", FromHex("0a 01 31 f2")},
      {"truncated_fixed64", FromHex("d2 07 05 11 01 02 03 04")},
      {"field_number_zero", FromHex("02 00")},
      {"end_group_without_start", FromHex("1c")},
      {"unclosed_group", FromHex("1b 08 01")},
      // Unknown groups nested far beyond the recursion limit.
      {"deeply_nested_groups", deep_groups},
      // user_state (129) claiming 65535 bytes, then a nested claim.
      {"late_case_length_beyond_frame", FromHex("8a 08 ff ff 03 42 ff ff 03")},
  };
  // No case here depends on required fields, so the partial parse must reject each one just as the
  // full parse does.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sv1::Datagram d;
    EXPECT_FALSE(d.ParseFromString(c.bytes));
    sv1::Datagram partial;
    EXPECT_FALSE(partial.ParsePartialFromString(c.bytes));
  }
}

// Many elements are fine: they are really in the frame.
TEST(DatagramFuzzTest, LargeButRealFrameParses) {
  sv1::Datagram d;
  auto* tasks = d.mutable_user_state()->mutable_tasks();
  // 50000 real repeated entries check that the limits rejecting inflated lengths do not also
  // reject a large frame whose bytes are really present.
  for (int i = 0; i < 50000; ++i) {
    tasks->add_running_tasks()->add_process_infos()->set_pid(i);
  }
  const std::string bytes = Wire(d);
  sv1::Datagram parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  // Checking the count catches a parse that stops early yet still reports success.
  EXPECT_EQ(parsed.user_state().tasks().running_tasks_size(), 50000);
}

}  // namespace
