/*
 * Tests error spaces and the status helpers built on them. It covers canonical code names, the
 * built-in generic and unknown spaces, and the registry, with registration before and after it is
 * built and from several threads. It also covers MakeErrorSpaceStatus and AttachErrorSpacePayload
 * with exact payload bytes, the error-space payload parser checked against the generated protobuf
 * class, payload formatting, and the rewriters AnnotateStatus, WithMessage and SetCanonicalCode.
 * Two test spaces are registered during static initialization, before any test runs, as real
 * spaces are; one of them tries to claim the generic name and must be ignored. Expected bytes are
 * built with Bytes(), PayloadOf reads the error-space payload, and many tests check that locations
 * and unrelated payloads survive each rewrite.
 */
#include "third_party/quorbit/util/status/status.h"

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "google/protobuf/duration.pb.h"
#include "gtest/gtest.h"
#include "testing/wire_bytes.h"
#include "third_party/quorbit/util/coding/coder.h"
#include "third_party/quorbit/util/status/status_testing.h"
#include "util/task/error_space_payload.pb.h"

namespace util {
namespace {

using ::orrendel::kestrune::testing::Bytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;
using ::testing::SizeIs;

// A space of this test: 1 is NOT_FOUND, 2 maps to OK (which no real space
// does), everything else INTERNAL.
absl::string_view TestSpaceName() { return "TestSpace"; }
// Text for a code of this space: "test-" followed by its number, which FormatStatusPayload shows
// after the space name.
std::string TestSpaceString(int code) { return absl::StrCat("test-", code); }
// Code 2 maps to OK, so tests can check that a space mapping does not turn an error into success.
absl::StatusCode TestSpaceCanonical(int code) {
  if (code == 1) return absl::StatusCode::kNotFound;
  if (code == 2) return absl::StatusCode::kOk;
  return absl::StatusCode::kInternal;
}
// An ErrorSpace here is three function pointers: the name, the per-code text and the canonical
// mapping.
constexpr ErrorSpace kTestSpace = {&TestSpaceName, &TestSpaceString,
                                   &TestSpaceCanonical};
// Registration takes a function that returns the space, not the space itself.
const ErrorSpace* TestSpace() { return &kTestSpace; }

// Tries to take over "generic": must be ignored.
absl::string_view FakeGenericName() { return "generic"; }
constexpr ErrorSpace kFakeGeneric = {&FakeGenericName, &TestSpaceString,
                                     &TestSpaceCanonical};
// Shares the test space's text and mapping; only its name differs.
const ErrorSpace* FakeGeneric() { return &kFakeGeneric; }

// Registered before the registry is built, as real spaces are.
const bool kRegistered =
    RegisterErrorSpace(&TestSpace) && RegisterErrorSpace(&FakeGeneric);

std::string PayloadOf(const absl::Status& status) {
  absl::optional<absl::Cord> payload = status.GetPayload(kErrorSpacePayloadUrl);
  return payload ? std::string(*payload) : "<none>";
}

using ::util::status_testing::Location;
using ::util::status_testing::Locations;

// Codes 0 to 16 print their canonical names. The other values in the table print as decimal
// numbers, except 20, which the table expects as UNKNOWN.
TEST(CanonicalCodeToStringTest, Table) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "OK"},
      {1, "CANCELLED"},
      {2, "UNKNOWN"},
      {3, "INVALID_ARGUMENT"},
      {4, "DEADLINE_EXCEEDED"},
      {5, "NOT_FOUND"},
      {6, "ALREADY_EXISTS"},
      {7, "PERMISSION_DENIED"},
      {8, "RESOURCE_EXHAUSTED"},
      {9, "FAILED_PRECONDITION"},
      {10, "ABORTED"},
      {11, "OUT_OF_RANGE"},
      {12, "UNIMPLEMENTED"},
      {13, "INTERNAL"},
      {14, "UNAVAILABLE"},
      {15, "DATA_LOSS"},
      {16, "UNAUTHENTICATED"},
      {17, "17"},
      {19, "19"},
      {20, "UNKNOWN"},
      {21, "21"},
      {-1, "-1"},
      {-2147483647 - 1, "-2147483648"},
  };
  for (const auto& [code, text] : cases) {
    // Streaming the code names the failing row.
    EXPECT_EQ(CanonicalCodeToString(code), text) << code;
  }
}

TEST(ErrorSpaceTest, BuiltInSpaces) {
  const ErrorSpace* generic = GenericErrorSpace();
  EXPECT_EQ(generic->SpaceName(), "generic");
  // Generic codes are the canonical codes themselves, so 5 prints as NOT_FOUND.
  EXPECT_EQ(generic->String(5), "NOT_FOUND");
  EXPECT_EQ(generic->CanonicalCode(16), absl::StatusCode::kUnauthenticated);
  // Values outside the canonical range map to UNKNOWN, both above (17) and below (-1).
  EXPECT_EQ(generic->CanonicalCode(17), absl::StatusCode::kUnknown);
  EXPECT_EQ(generic->CanonicalCode(-1), absl::StatusCode::kUnknown);

  const ErrorSpace* unknown = UnknownErrorSpace();
  EXPECT_EQ(unknown->SpaceName(), "UnknownErrorSpace");
  EXPECT_EQ(unknown->String(0), "OK");
  // Nonzero codes of the unknown space print as UNKNOWN with the number, negative ones included; 0
  // prints as OK.
  EXPECT_EQ(unknown->String(-3), "UNKNOWN (code=-3)");
  EXPECT_EQ(unknown->CanonicalCode(0), absl::StatusCode::kOk);
  EXPECT_EQ(unknown->CanonicalCode(5), absl::StatusCode::kUnknown);
}

TEST(ErrorSpaceTest, FindAndRegister) {
  // Both static registrations above returned true.
  ASSERT_TRUE(kRegistered);
  EXPECT_EQ(FindErrorSpace("generic"), GenericErrorSpace());
  EXPECT_EQ(FindErrorSpace("UnknownErrorSpace"), UnknownErrorSpace());
  EXPECT_EQ(FindErrorSpace("TestSpace"), &kTestSpace);
  EXPECT_EQ(FindErrorSpace("NoSuchSpace"), nullptr);
  EXPECT_EQ(FindErrorSpace(""), nullptr);

  // After the registry is built, registration goes to the late map.
  static constexpr ErrorSpace kLate = {
      [] { return absl::string_view("LateSpace"); }, &TestSpaceString,
      &TestSpaceCanonical};
  // Same name as kLate, so registering it shows which of two late registrations wins.
  static constexpr ErrorSpace kLater = {
      [] { return absl::string_view("LateSpace"); }, &TestSpaceString,
      &TestSpaceCanonical};
  EXPECT_EQ(FindErrorSpace("LateSpace"), nullptr);
  // Capture-free lambdas convert to the function-pointer argument. A late registration is visible
  // to the very next lookup.
  EXPECT_TRUE(RegisterErrorSpace([] { return &kLate; }));
  EXPECT_EQ(FindErrorSpace("LateSpace"), &kLate);
  EXPECT_TRUE(RegisterErrorSpace([] { return &kLater; }));
  // The second late registration under the same name replaces the first.
  EXPECT_EQ(FindErrorSpace("LateSpace"), &kLater);
  // Registering a space named "generic" still returns true, but lookups keep giving the built-in
  // space.
  EXPECT_TRUE(RegisterErrorSpace(&FakeGeneric));
  EXPECT_EQ(FindErrorSpace("generic"), GenericErrorSpace());
}

TEST(ErrorSpaceTest, ConcurrentLookupAndRegistration) {
  static constexpr ErrorSpace kThreaded = {
      [] { return absl::string_view("ThreadedSpace"); }, &TestSpaceString,
      &TestSpaceCanonical};
  std::vector<std::thread> threads;
  // Four threads each do 200 lookups. Thread 0 registers a new space halfway through, so the other
  // threads race with a late registration.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        if (t == 0 && i == 100) RegisterErrorSpace([] { return &kThreaded; });
        EXPECT_EQ(FindErrorSpace("TestSpace"), &kTestSpace);
        const ErrorSpace* found = FindErrorSpace("ThreadedSpace");
        // During the race, a lookup sees either nothing or the registered space.
        EXPECT_TRUE(found == nullptr || found == &kThreaded);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Once all threads have joined, the registration is visible.
  EXPECT_EQ(FindErrorSpace("ThreadedSpace"), &kThreaded);
}

TEST(MakeErrorSpaceStatusTest, GenericAndZeroArePlain) {
  absl::Status generic = MakeErrorSpaceStatus(GenericErrorSpace(), 5, "m");
  EXPECT_EQ(generic.code(), absl::StatusCode::kNotFound);
  // The generic space gets no payload: its code is the canonical code itself.
  EXPECT_EQ(PayloadOf(generic), "<none>");
  EXPECT_THAT(Locations(generic), SizeIs(1));
  // A raw code outside the canonical range stays as it is.
  EXPECT_EQ(MakeErrorSpaceStatus(GenericErrorSpace(), 20, "m").raw_code(), 20);
  // Code 0 gives an OK status.
  EXPECT_TRUE(MakeErrorSpaceStatus(&kTestSpace, 0, "m").ok());
}

TEST(MakeErrorSpaceStatusTest, SpaceCodes) {
  absl::Status mapped = MakeErrorSpaceStatus(&kTestSpace, 1, "m");
  const uint32_t line = __LINE__ - 1;
  EXPECT_EQ(mapped.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(mapped.message(), "m");
  // The payload carries the space code and the space name, in the encoding that
  // ParseErrorSpacePayload reads below.
  EXPECT_EQ(PayloadOf(mapped), Bytes({0x08, 0x01, 0x12, 0x09}) + "TestSpace");
  EXPECT_THAT(Locations(mapped), ElementsAre(Location{__FILE__, line}));

  absl::Status given =
      MakeErrorSpaceStatus(&kTestSpace, 1, "m", absl::StatusCode::kUnavailable);
  // A given canonical code overrides the space's own mapping.
  EXPECT_EQ(given.code(), absl::StatusCode::kUnavailable);

  // A space code that maps to OK still yields an error.
  absl::Status to_ok = MakeErrorSpaceStatus(&kTestSpace, 2, "m");
  EXPECT_FALSE(to_ok.ok());
  // The space maps 2 to OK, so the status gets UNKNOWN instead, while the space code 2 stays in
  // the payload.
  EXPECT_EQ(to_ok.code(), absl::StatusCode::kUnknown);
  EXPECT_EQ(GetErrorSpaceAndCode(to_ok).code, 2);
}

TEST(AttachErrorSpacePayloadTest, Bytes) {
  absl::Status status = absl::UnknownError("x");
  AttachErrorSpacePayload(UnknownErrorSpace(), 7, &status);
  EXPECT_EQ(PayloadOf(status),
            Bytes({0x08, 0x07, 0x12, 0x11}) + "UnknownErrorSpace");
  // A second attach replaces the payload; -1 is written as the five-byte code that the parser
  // table below also accepts.
  AttachErrorSpacePayload(UnknownErrorSpace(), -1, &status);
  EXPECT_EQ(PayloadOf(status),
            Bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x12, 0x11}) +
                "UnknownErrorSpace");

  absl::Status generic = absl::UnknownError("x");
  AttachErrorSpacePayload(GenericErrorSpace(), 7, &generic);
  // The generic space never gets a payload.
  EXPECT_EQ(PayloadOf(generic), "<none>");
  absl::Status ok;
  AttachErrorSpacePayload(UnknownErrorSpace(), 7, &ok);
  // An OK status takes no payload and stays OK.
  EXPECT_TRUE(ok.ok());
}

TEST(AttachErrorSpacePayloadTest, LongNameAndRealProtobuf) {
  // 300 characters make the name's length prefix longer than one byte. The string lives in a
  // static because the lambda below must be capture-free to convert to a function pointer.
  static const std::string* long_name = new std::string(300, 'n');
  static constexpr ErrorSpace kLong = {
      [] { return absl::string_view(*long_name); }, &TestSpaceString,
      &TestSpaceCanonical};
  absl::Status status = absl::InternalError("x");
  AttachErrorSpacePayload(&kLong, -5, &status);
  // The generated class reads exactly what we wrote (int32 -5 arrives sign
  // extended from the 32-bit pattern).
  ::util::ErrorSpacePayload proto;
  // Parsing with the generated class checks the hand-written encoder against protobuf itself.
  ASSERT_TRUE(proto.ParseFromString(PayloadOf(status)));
  EXPECT_EQ(proto.code(), -5);
  EXPECT_EQ(proto.space(), *long_name);
  // The library's own parser must agree with the generated class.
  absl::optional<ParsedErrorSpacePayload> parsed =
      ParseErrorSpacePayload(PayloadOf(status));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->code, -5);
  EXPECT_EQ(parsed->space, *long_name);
}

TEST(ParseErrorSpacePayloadTest, Table) {
  const std::string name = Bytes({0x12, 0x03}) + "abc";
  const std::string code = Bytes({0x08, 0x07});
  // One row: the input bytes, whether parsing should succeed, and the expected fields when it
  // does.
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    std::string space;
    int32_t code;
  };
  // Fields may come in either order, and a repeated field takes the later value. Rows fail when a
  // field is missing, another field appears, the code is longer than five bytes, its fifth byte is
  // too big, or it is truncated, or the name's length runs past the end.
  const std::vector<Case> cases = {
      {"code then name", code + name, true, "abc", 7},
      {"name then code", name + code, true, "abc", 7},
      {"later fields replace",
       code + name + Bytes({0x08, 0x09, 0x12, 0x01}) + "z", true, "z", 9},
      {"empty name", code + Bytes({0x12, 0x00}), true, "", 7},
      {"five-byte code", Bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}) + name,
       true, "abc", -1},
      {"overlong code", Bytes({0x08, 0x87, 0x80, 0x00}) + name, true, "abc", 7},
      {"empty", "", false, "", 0},
      {"only code", code, false, "", 0},
      {"only name", name, false, "", 0},
      {"other tag", code + name + Bytes({0x1A, 0x00}), false, "", 0},
      {"six-byte code",
       Bytes({0x08, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}) + name, false, "", 0},
      {"fifth byte too big", Bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x10}) + name,
       false, "", 0},
      {"length past the end", code + Bytes({0x12, 0x04}) + "abc", false, "", 0},
      {"huge length", code + Bytes({0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), false,
       "", 0},
      {"truncated code", name + Bytes({0x08, 0x80}), false, "", 0},
      {"tag only", name + Bytes({0x08}), false, "", 0},
  };
  for (const Case& c : cases) {
    // Names the failing row in the output.
    SCOPED_TRACE(c.what);
    absl::optional<ParsedErrorSpacePayload> parsed =
        ParseErrorSpacePayload(c.bytes);
    // ASSERT stops at the first wrong accept or reject, before fields of an absent value are read.
    ASSERT_EQ(parsed.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(parsed->space, c.space);
      EXPECT_EQ(parsed->code, c.code);
    }
  }
}

TEST(ParseErrorSpacePayloadTest, FragmentedCord) {
  const std::string name(5000, 'q');
  // A 5000-byte name needs a multi-byte length. Write32 returns the end of what it wrote, which
  // gives the string's length.
  char length[5];
  std::string bytes = Bytes({0x08, 0x07, 0x12}) +
                      std::string(length, Varint::Write32(length, 5000)) + name;
  absl::Cord cord;
  // Splitting at 2500 stores the bytes in two chunks, as the next line confirms, so the parser
  // must read across a chunk boundary.
  cord.Append(bytes.substr(0, 2500));
  cord.Append(bytes.substr(2500));
  ASSERT_FALSE(cord.TryFlat().has_value());
  absl::optional<ParsedErrorSpacePayload> parsed = ParseErrorSpacePayload(cord);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->code, 7);
  EXPECT_EQ(parsed->space, name);
}

// Random and mutated bytes: never a crash or an over-read (the sanitizers
// watch the exact-size copies), and every accepted input agrees with the
// generated protobuf parser.
TEST(ParseErrorSpacePayloadTest, RandomAndHostileInput) {
  // Fixed seed, so a failure repeats.
  std::mt19937 rng(1234);
  // A well-formed payload that the odd iterations mutate.
  const std::string valid = Bytes({0x08, 0x96, 0x01, 0x12, 0x05}) + "space";
  int accepted = 0;
  for (int i = 0; i < 50000; ++i) {
    std::string bytes;
    // Even iterations: up to 15 bytes drawn mostly from the two field tags, continuation bytes and
    // small values, which reach more parser branches than uniform noise would.
    if (i % 2 == 0) {
      bytes.resize(rng() % 16);
      for (char& c : bytes) {
        // Favour the two tags and continuation bytes.
        switch (rng() % 4) {
          case 0:
            c = '\x08';
            break;
          case 1:
            c = '\x12';
            break;
          case 2:
            c = static_cast<char>(0x80 | rng());
            break;
          default:
            c = static_cast<char>(rng() % 8);
        }
      }
    } else {
      bytes = valid;
      // Odd iterations: one to three edits, each an overwrite, an insert or a truncation at a
      // random position.
      for (int m = 1 + rng() % 3; m > 0; --m) {
        size_t at = rng() % (bytes.size() + 1);
        switch (rng() % 3) {
          case 0:
            if (at < bytes.size()) bytes[at] = static_cast<char>(rng());
            break;
          case 1:
            bytes.insert(at, 1, static_cast<char>(rng()));
            break;
          default:
            bytes.resize(at);
        }
      }
    }
    // The parser reads a separate heap copy through a view of exactly the input's length.
    std::unique_ptr<char[]> exact(new char[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    absl::optional<ParsedErrorSpacePayload> parsed =
        ParseErrorSpacePayload(absl::string_view(exact.get(), bytes.size()));
    // Rejections are allowed; only accepted inputs are compared.
    if (!parsed) continue;
    ++accepted;
    ::util::ErrorSpacePayload proto;
    // Anything the library accepts must also parse with protobuf and give the same code and name.
    ASSERT_TRUE(proto.ParseFromString(bytes)) << testing::PrintToString(bytes);
    EXPECT_EQ(proto.code(), parsed->code);
    EXPECT_EQ(proto.space(), parsed->space);
    // The parsed name comes from the input, so it must not be longer than the input.
    EXPECT_LE(parsed->space.size(), bytes.size());
  }
  // Makes sure the generator reaches the accepting path often, so the agreement checks above
  // actually run.
  EXPECT_GT(accepted, 100);
}

TEST(GetErrorSpaceAndCodeTest, Sources) {
  // A status without a payload is in the generic space with its raw code: NotFound gives 5.
  ErrorSpaceAndCode plain = GetErrorSpaceAndCode(absl::NotFoundError("x"));
  EXPECT_EQ(std::get<const ErrorSpace*>(plain.space), GenericErrorSpace());
  EXPECT_EQ(plain.code, 5);
  EXPECT_EQ(
      GetErrorSpaceAndCode(absl::Status(static_cast<absl::StatusCode>(20), "x"))
          .code,
      20);
  // OK reads as code 0.
  EXPECT_EQ(GetErrorSpaceAndCode(absl::OkStatus()).code, 0);

  absl::Status named = absl::InternalError("x");
  named.SetPayload(kErrorSpacePayloadUrl,
                   absl::Cord(Bytes({0x08, 0x07, 0x12, 0x03}) + "Foo"));
  ErrorSpaceAndCode info = GetErrorSpaceAndCode(named);
  // A name this process has not registered is kept as a string, and Resolve maps it to the unknown
  // space.
  EXPECT_EQ(std::get<std::string>(info.space), "Foo");
  EXPECT_EQ(info.code, 7);
  EXPECT_EQ(info.Resolve(), UnknownErrorSpace());

  absl::Status broken = absl::InternalError("x");
  // A payload that does not parse is ignored: the result falls back to generic with the status's
  // own code, 13 for INTERNAL.
  broken.SetPayload(kErrorSpacePayloadUrl, absl::Cord("\x1a"));
  ErrorSpaceAndCode fallback = GetErrorSpaceAndCode(broken);
  EXPECT_EQ(std::get<const ErrorSpace*>(fallback.space), GenericErrorSpace());
  EXPECT_EQ(fallback.code, 13);
}

TEST(FormatStatusPayloadTest, ErrorSpacePayload) {
  auto format = [](const std::string& bytes) {
    return FormatStatusPayload(kErrorSpacePayloadUrl, absl::Cord(bytes));
  };
  // An unregistered name formats as the unknown space with its code.
  EXPECT_THAT(format(Bytes({0x08, 0x07, 0x12, 0x0B}) + "NoSuchSpace"),
              Optional(std::string("UnknownErrorSpace::UNKNOWN (code=7)")));
  EXPECT_THAT(format(Bytes({0x08, 0x05, 0x12, 0x07}) + "generic"),
              Optional(std::string("generic::NOT_FOUND")));
  EXPECT_THAT(format(Bytes({0x08, 0x01, 0x12, 0x09}) + "TestSpace"),
              Optional(std::string("TestSpace::test-1")));
  // A payload that does not parse is declined, so StatusToString falls back to escaped bytes.
  EXPECT_EQ(format("\x08"), absl::nullopt);
}

TEST(FormatStatusPayloadTest, LinkedMessages) {
  google::protobuf::Duration duration;
  duration.set_seconds(5);
  absl::Cord bytes(duration.SerializeAsString());
  // The part of the type URL after the last slash names the message type, and the parsed payload
  // prints as text.
  EXPECT_THAT(FormatStatusPayload(
                  "type.googleapis.com/google.protobuf.Duration", bytes),
              Optional(std::string("seconds: 5")));
  EXPECT_THAT(FormatStatusPayload("a/b/google.protobuf.Duration", bytes),
              Optional(std::string("seconds: 5")));
  // With no slash, an empty type name, an unknown type, or bytes that do not parse, the printer
  // declines.
  EXPECT_EQ(FormatStatusPayload("google.protobuf.Duration", bytes),
            absl::nullopt);
  EXPECT_EQ(FormatStatusPayload("type.googleapis.com/", bytes), absl::nullopt);
  EXPECT_EQ(FormatStatusPayload("type.googleapis.com/no.such.Type", bytes),
            absl::nullopt);
  EXPECT_EQ(FormatStatusPayload("type.googleapis.com/google.protobuf.Duration",
                                absl::Cord("\xff")),
            absl::nullopt);
}

TEST(FormatStatusPayloadTest, MessageSet) {
  const char* url = "type.googleapis.com/util.MessageSetPayload";
  // An empty message set prints as empty text rather than being declined.
  EXPECT_THAT(FormatStatusPayload(url, absl::Cord("")),
              Optional(std::string("")));
  // One item: group 1 { type_id 12345, message "\x08\x01" }.
  std::string item =
      Bytes({0x0B, 0x10, 0xB9, 0x60, 0x1A, 0x02, 0x08, 0x01, 0x0C});
  absl::optional<std::string> text = FormatStatusPayload(url, absl::Cord(item));
  ASSERT_TRUE(text.has_value());
  // The item's type id appears in the printed text.
  EXPECT_THAT(*text, ::testing::HasSubstr("12345"));
  // Garbage still prints whatever was read, never fails.
  std::mt19937 rng(5);
  // For this URL, each of these random inputs still yields some text.
  for (int i = 0; i < 2000; ++i) {
    std::string bytes(rng() % 20, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    EXPECT_TRUE(FormatStatusPayload(url, absl::Cord(bytes)).has_value());
  }
}

TEST(StatusTextTest, UnregisteredSpacePrints) {
  absl::Status status = absl::UnknownError("boom");
  status.SetPayload(
      kErrorSpacePayloadUrl,
      absl::Cord(Bytes({0x08, 0x07, 0x12, 0x0B}) + "NoSuchSpace"));
  // The registered printer renders the payload even though its space is unknown here.
  EXPECT_EQ(StatusToString(status),
            "UNKNOWN: boom [type.googleapis.com/util.ErrorSpacePayload="
            "'UnknownErrorSpace::UNKNOWN (code=7)']");
}

TEST(AnnotateStatusTest, Messages) {
  // AnnotateStatus joins the old and new messages with "; "; an empty old message gives the new
  // one alone.
  EXPECT_EQ(AnnotateStatus(absl::NotFoundError("a"), "b"),
            absl::NotFoundError("a; b"));
  EXPECT_EQ(AnnotateStatus(absl::NotFoundError(""), "b"),
            absl::NotFoundError("b"));
  EXPECT_TRUE(AnnotateStatus(absl::OkStatus(), "b").ok());

  absl::Status with_payload = absl::NotFoundError("a");
  with_payload.SetPayload("type.example/x", absl::Cord("1"));
  // An empty annotation returns the status unchanged, payloads included.
  EXPECT_EQ(AnnotateStatus(with_payload, ""), with_payload);

  absl::Status moved = absl::NotFoundError("a");
  absl::Status target = std::move(moved);
  // The test expects a moved-from status to read as INTERNAL with the after-move message, with the
  // annotation appended to it.
  absl::Status annotated =
      AnnotateStatus(moved, "b");  // NOLINT: use after move
  EXPECT_EQ(annotated.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(annotated.message(), "Status accessed after move.; b");
}

TEST(AnnotateStatusTest, KeepsSpacePayloadsAndLocations) {
  absl::Status status = MakeErrorSpaceStatus(&kTestSpace, 3, "a", absl::nullopt,
                                             SourceLocation(10, "first.cc"));
  AddSourceLocation(&status, SourceLocation(20, "second.cc"));
  status.SetPayload("type.example/x", absl::Cord("1"));

  absl::Status annotated = AnnotateStatus(status, "b");
  // The code stays INTERNAL, which is what the test space maps 3 to. The message, the error-space
  // payload, the other payload and both locations, in order, all carry over.
  EXPECT_EQ(annotated.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(annotated.message(), "a; b");
  EXPECT_EQ(PayloadOf(annotated), PayloadOf(status));
  EXPECT_EQ(annotated.GetPayload("type.example/x"), absl::Cord("1"));
  EXPECT_THAT(Locations(annotated),
              ElementsAre(Location{"first.cc", 10}, Location{"second.cc", 20}));
}

TEST(WithMessageTest, KeepsCodes) {
  absl::Status raw(static_cast<absl::StatusCode>(20), "a");
  // A raw code outside the canonical range survives the new message.
  EXPECT_EQ(WithMessage(raw, "b").raw_code(), 20);

  // A space given by a name this process does not know keeps its name.
  absl::Status foreign = absl::PermissionDeniedError("a");
  foreign.SetPayload(kErrorSpacePayloadUrl,
                     absl::Cord(Bytes({0x08, 0x07, 0x12, 0x03}) + "Foo"));
  // WithMessage replaces the message rather than appending to it, and keeps the code and the
  // payload naming an unknown space.
  absl::Status rewritten = WithMessage(foreign, "b");
  EXPECT_EQ(rewritten.code(), absl::StatusCode::kPermissionDenied);
  EXPECT_EQ(rewritten.message(), "b");
  EXPECT_EQ(PayloadOf(rewritten), PayloadOf(foreign));

  EXPECT_TRUE(WithMessage(absl::OkStatus(), "b").ok());
}

// A payload with space code 0 on an error (attached by hand, or naming
// "generic") must not turn the error into success.
TEST(WithMessageTest, SpaceCodeZeroStaysAnError) {
  // Space code 0 is tried with a registered name, an unregistered one and "generic".
  for (absl::string_view name : {"UnknownErrorSpace", "Foo", "generic"}) {
    SCOPED_TRACE(name);
    absl::Status status = absl::NotFoundError("a");
    status.SetPayload(
        kErrorSpacePayloadUrl,
        absl::Cord(Bytes({0x08, 0x00, 0x12, static_cast<int>(name.size())}) +
                   std::string(name)));
    status.SetPayload("type.example/x", absl::Cord("1"));
    absl::Status rewritten = WithMessage(status, "b");
    // The payload's space code 0 does not set the code: the status stays NOT_FOUND, with the new
    // message and both payloads.
    EXPECT_EQ(rewritten.code(), absl::StatusCode::kNotFound);
    EXPECT_EQ(rewritten.message(), "b");
    EXPECT_EQ(PayloadOf(rewritten), PayloadOf(status));
    EXPECT_EQ(rewritten.GetPayload("type.example/x"), absl::Cord("1"));
    // AnnotateStatus appends under the same payload.
    EXPECT_EQ(AnnotateStatus(status, "b").message(), "a; b");
  }
}

TEST(WithMessageTest, ConcatenatesStackTraces) {
  // Restores the stack-trace flag when the test ends.
  absl::FlagSaver saver;
  absl::Status status = absl::InternalError("a");
  void* old_frames[] = {reinterpret_cast<void*>(0x10),
                        reinterpret_cast<void*>(0x20)};
  SetStatusStackTrace(&status, old_frames);

  // With the flag off, WithMessage keeps the old trace as it was.
  absl::Status without = WithMessage(status, "b");
  EXPECT_THAT(GetStatusStackTrace(without),
              ElementsAre(old_frames[0], old_frames[1]));

  absl::SetFlag(&FLAGS_util_status_save_stack_trace, true);
  // With the flag on, a new capture is added after the old frames, which stay first.
  std::vector<void*> combined = GetStatusStackTrace(WithMessage(status, "b"));
  ASSERT_GT(combined.size(), 2u);
  EXPECT_EQ(combined[0], old_frames[0]);
  EXPECT_EQ(combined[1], old_frames[1]);
}

TEST(SetCanonicalCodeTest, Rules) {
  absl::Status generic = absl::NotFoundError("a");
  // A status with no payload is in the generic space, whose code SetCanonicalCode leaves alone.
  SetCanonicalCode(3, &generic);
  EXPECT_EQ(generic.code(), absl::StatusCode::kNotFound);

  absl::Status named_generic = absl::NotFoundError("a");
  named_generic.SetPayload(
      kErrorSpacePayloadUrl,
      absl::Cord(Bytes({0x08, 0x05, 0x12, 0x07}) + "generic"));
  // A payload naming generic is treated the same way.
  SetCanonicalCode(3, &named_generic);
  EXPECT_EQ(named_generic.code(), absl::StatusCode::kNotFound);

  absl::Status status =
      MakeErrorSpaceStatus(&kTestSpace, 1, "m", absl::StatusCode::kAborted,
                           SourceLocation(7, "s.cc"));
  status.SetPayload("type.example/x", absl::Cord("1"));
  // A space status takes the new canonical code and keeps its message, space code, other payloads
  // and locations.
  SetCanonicalCode(static_cast<int>(absl::StatusCode::kUnavailable), &status);
  EXPECT_EQ(status.code(), absl::StatusCode::kUnavailable);
  EXPECT_EQ(status.message(), "m");
  EXPECT_EQ(GetErrorSpaceAndCode(status).code, 1);
  EXPECT_EQ(status.GetPayload("type.example/x"), absl::Cord("1"));
  EXPECT_THAT(Locations(status), ElementsAre(Location{"s.cc", 7}));

  // 0 means the space's own mapping.
  SetCanonicalCode(0, &status);
  // Code 0 restored the space's own mapping: test code 1 maps to NOT_FOUND.
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  // Never to OK: a space mapping to OK gives UNKNOWN.
  absl::Status to_ok =
      MakeErrorSpaceStatus(&kTestSpace, 2, "m", absl::StatusCode::kAborted);
  SetCanonicalCode(0, &to_ok);
  // The space maps code 2 to OK, so the status gets UNKNOWN instead and stays an error.
  EXPECT_EQ(to_ok.code(), absl::StatusCode::kUnknown);

  absl::Status ok;
  SetCanonicalCode(5, &ok);
  // An OK status stays OK.
  EXPECT_TRUE(ok.ok());
}

TEST(SaveStackTraceFlagTest, Registered) {
  // Looks the flag up by name in the flag registry to check its default and help text.
  const absl::CommandLineFlag* flag =
      absl::FindCommandLineFlag("util_status_save_stack_trace");
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->DefaultValue(), "false");
  EXPECT_EQ(flag->Help(),
            "Save and display the full stack trace of the point of error");
  // Other tests restore the flag, so the setting here is at its default.
  EXPECT_FALSE(SaveStackTraceEnabled());
}

}  // namespace
}  // namespace util
