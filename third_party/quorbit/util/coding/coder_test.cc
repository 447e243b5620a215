/*
 * Tests the varint coder and the Encoder against fixed byte sequences and random input. Encode32
 * and Encode64 turn Write32/Write64 output into strings, so encodings and Length32/Length64 can be
 * checked against each other. Read pads its input beyond the limit and checks that a failed read
 * leaves the output value alone. The Encoder tests cover writing into a caller buffer, moving to
 * owned storage after EnsureSpace, and dying when a write does not fit.
 */
#include "third_party/quorbit/util/coding/coder.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/wire_bytes.h"

namespace util {
namespace {

using ::orrendel::kestrune::testing::Bytes;

std::string Encode32(uint32_t value) {
  char buf[Varint::kMax32];
  // Whatever Write32 returns delimits the bytes it wrote, so the string holds exactly the
  // encoding.
  return std::string(buf, Varint::Write32(buf, value));
}

std::string Encode64(uint64_t value) {
  char buf[Varint::kMax64];
  return std::string(buf, Varint::Write64(buf, value));
}

TEST(VarintTest, Write32) {
  EXPECT_EQ(Encode32(0), Bytes({0x00}));
  EXPECT_EQ(Encode32(127), Bytes({0x7F}));
  EXPECT_EQ(Encode32(128), Bytes({0x80, 0x01}));
  // 300 is 0x12C: its low seven bits, 0x2C, go first with the continuation bit set (0xAC), then
  // 300 >> 7 = 2 ends the value.
  EXPECT_EQ(Encode32(300), Bytes({0xAC, 0x02}));
  // Four full groups with continuation (0xFF) carry 28 bits, and the remaining four bits go in
  // 0x0F.
  EXPECT_EQ(Encode32(UINT32_MAX), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
}

TEST(VarintTest, Write64) {
  EXPECT_EQ(Encode64(300), Bytes({0xAC, 0x02}));
  // Bit 63 lies past nine all-zero seven-bit groups, so nine 0x80 bytes come before a tenth byte
  // of 1; this is the longest 64-bit encoding.
  EXPECT_EQ(Encode64(uint64_t{1} << 63),
            std::string(9, '\x80') + Bytes({0x01}));
  EXPECT_EQ(Encode64(UINT64_MAX), std::string(9, '\xFF') + Bytes({0x01}));
}

TEST(VarintTest, LengthsMatchWrittenBytes) {
  for (int bit = 0; bit < 64; ++bit) {
    // Both sides of each power of two: bit 7 gives 127 (one byte) and 128 (two bytes), and bit 0
    // gives 0 and 1.
    for (uint64_t value : {(uint64_t{1} << bit) - 1, uint64_t{1} << bit}) {
      EXPECT_EQ(static_cast<size_t>(Varint::Length64(value)),
                Encode64(value).size())
          << value;
      // From bit 32 on, truncation repeats 32-bit cases: (1 << 32) - 1 becomes UINT32_MAX and 1 <<
      // 32 becomes 0.
      auto v32 = static_cast<uint32_t>(value);
      EXPECT_EQ(static_cast<size_t>(Varint::Length32(v32)),
                Encode32(v32).size())
          << v32;
    }
  }
}

// Reads `input` with exactly `available` bytes before the limit (the input
// is padded with continuation bytes that must never be read).
struct ReadResult {
  // False when the reader returned nullptr; Read then sets value and consumed to zero.
  bool ok;
  uint64_t value;
  // Distance from the buffer start to the end pointer the reader returned.
  size_t consumed;
};

// With available = 20 the padding lies inside the limit, so failing cases must fail by the
// ten-byte rule and not by running out of bytes.
ReadResult Read(const std::string& input, size_t available) {
  std::vector<char> buf(input.begin(), input.end());
  buf.resize(std::max(available, input.size()), '\x80');
  // Sentinel that a failed read must leave unchanged.
  uint64_t value = 12345;
  const char* end =
      Varint::ReadWithLimit64(buf.data(), buf.data() + available, &value);
  if (end == nullptr) {
    EXPECT_EQ(value, 12345u) << "value touched on failure";
    return {false, 0, 0};
  }
  return {true, value, static_cast<size_t>(end - buf.data())};
}

struct ReadCase {
  const char* name;
  std::string input;
  bool ok;
  uint64_t value;
  size_t consumed;
};

TEST(VarintTest, ReadWithLimit64ShortAndLongBuffers) {
  // The tenth byte holds bit 63 and up, and only its lowest bit fits in 64 bits. So 0x02 there is
  // rejected, and so is a continuation bit there, which is how the eleven-byte input fails.
  const std::vector<ReadCase> cases = {
      {"300", Bytes({0xAC, 0x02}), true, 300, 2},
      {"zero", Bytes({0x00}), true, 0, 1},
      {"overlong zero", Bytes({0x80, 0x00}), true, 0, 2},
      {"2^63", std::string(9, '\x80') + Bytes({0x01}), true, uint64_t{1} << 63,
       10},
      {"max", std::string(9, '\xFF') + Bytes({0x01}), true, UINT64_MAX, 10},
      {"tenth byte 2", std::string(9, '\x80') + Bytes({0x02}), false, 0, 0},
      {"tenth byte continues", std::string(9, '\x80') + Bytes({0x81}), false, 0,
       0},
      {"eleven bytes", std::string(10, '\x80') + Bytes({0x00}), false, 0, 0},
  };
  for (const ReadCase& c : cases) {
    // A long buffer takes the unchecked path; an exact one the checked path
    // when it is under ten bytes.
    for (size_t available : {c.input.size(), size_t{20}}) {
      SCOPED_TRACE(std::string(c.name) +
                   " available=" + std::to_string(available));
      ReadResult r = Read(c.input, available);
      // Failed reads come back as zeros, so only successes are compared field by field.
      EXPECT_EQ(r.ok, c.ok);
      if (c.ok) {
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.consumed, c.consumed);
      }
    }
  }
}

TEST(VarintTest, ReadWithLimit64ThreeByteBuffer) {
  // The limit admits the third byte, but 0x02 ends the value first, so two bytes are consumed.
  ReadResult r = Read(Bytes({0xAC, 0x02, 0x7F}), 3);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, 300u);
  EXPECT_EQ(r.consumed, 2u);
}

TEST(VarintTest, ReadWithLimit64FailsOnTruncation) {
  EXPECT_FALSE(Read("", 0).ok);
  EXPECT_FALSE(Read(Bytes({0x80}), 1).ok);
  // 0xAC has its continuation bit set, so a single byte is not a whole value.
  EXPECT_FALSE(Read(Bytes({0xAC}), 1).ok);
  // Nine continuation bytes: the limit comes before any terminating byte.
  EXPECT_FALSE(Read(std::string(9, '\xFF'), 9).ok);
  // A limit before the start is an empty range too.
  char byte = 0;
  uint64_t value = 0;
  EXPECT_EQ(Varint::ReadWithLimit64(&byte + 1, &byte, &value), nullptr);
}

TEST(VarintTest, ReadWithLimit32) {
  struct Case {
    const char* name;
    std::string input;
    bool ok;
    uint32_t value;
    size_t consumed;
  };
  // The fifth byte holds bits 28 to 34, and only four of them fit in 32 bits. So 0x0F is the most
  // it may hold and 0x10 fails. A fifth byte with its continuation bit fails even though the sixth
  // would end the value.
  const std::vector<Case> cases = {
      {"zero", Bytes({0x00}), true, 0, 1},
      {"300 then more", Bytes({0xAC, 0x02, 0x7F}), true, 300, 2},
      {"overlong zero", Bytes({0x80, 0x00}), true, 0, 2},
      {"max", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), true, UINT32_MAX, 5},
      {"fifth byte above 15", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x10}), false, 0,
       0},
      {"fifth byte continues", Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x00}),
       false, 0, 0},
      {"truncated", Bytes({0xAC}), false, 0, 0},
      {"empty", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t value = 12345;
    const char* begin = c.input.data();
    const char* end =
        Varint::ReadWithLimit32(begin, begin + c.input.size(), &value);
    EXPECT_EQ(end != nullptr, c.ok);
    // On failure the sentinel must survive; on success the value and length are checked.
    if (c.ok && end != nullptr) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(static_cast<size_t>(end - begin), c.consumed);
    } else {
      EXPECT_EQ(value, 12345u) << "value touched on failure";
    }
  }
  // The limit is honoured even when more bytes follow in memory.
  const std::string bytes = Bytes({0xAC, 0x02});
  uint32_t value = 0;
  // The limit stops right after 0xAC, whose continuation bit asks for one more byte.
  EXPECT_EQ(Varint::ReadWithLimit32(bytes.data(), bytes.data() + 1, &value),
            nullptr);
  // Every value written by Write32 reads back.
  for (uint32_t v : {0u, 127u, 128u, 16383u, 16384u, 1u << 28, UINT32_MAX}) {
    // 127/128 and 16383/16384 straddle the one-, two- and three-byte limits, and 1 << 28 is the
    // smallest five-byte value.
    const std::string encoded = Encode32(v);
    EXPECT_EQ(Varint::ReadWithLimit32(encoded.data(),
                                      encoded.data() + encoded.size(), &value),
              encoded.data() + encoded.size());
    EXPECT_EQ(value, v);
  }
}

TEST(VarintTest, RoundTripsAtEveryLength) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 5000; ++i) {
    // The fixed seed makes runs repeatable. Shifting by 0 to 63 bits spreads the values over all
    // encoded lengths, where raw 64-bit draws would nearly always take ten bytes.
    uint64_t value = rng() >> (rng() % 64);
    std::string bytes = Encode64(value);
    // Each value is read once with an exact limit and once with twelve padding bytes inside the
    // limit.
    for (size_t available : {bytes.size(), bytes.size() + 12}) {
      ReadResult r = Read(bytes, available);
      // ASSERT ends the test at the first bad value instead of repeating the failure across 5000
      // rounds.
      ASSERT_TRUE(r.ok);
      EXPECT_EQ(r.value, value);
      EXPECT_EQ(r.consumed, bytes.size());
    }
  }
}

// Random bytes never make the reader look past the limit (the sanitizer
// checks that: the buffer is exactly as long as the range).
TEST(VarintTest, RandomInputStaysInBounds) {
  std::mt19937 rng(11);
  for (int i = 0; i < 20000; ++i) {
    size_t size = rng() % 14;
    std::vector<char> buf(size);
    // About half the bytes get the continuation bit forced on, so long unterminated runs that
    // reach the limit are common.
    for (char& c : buf) c = static_cast<char>(rng() % 2 ? 0x80 | rng() : rng());
    // A separate allocation of exactly `size` bytes, so any read past the limit leaves the
    // allocation. An empty range still allocates one byte, but its limit equals its start.
    std::unique_ptr<char[]> exact(new char[size == 0 ? 1 : size]);
    std::copy(buf.begin(), buf.end(), exact.get());
    uint64_t value = 0;
    const char* end =
        Varint::ReadWithLimit64(exact.get(), exact.get() + size, &value);
    if (end != nullptr) {
      // A success consumes at least one byte and never ends past the limit.
      EXPECT_GT(end, exact.get());
      EXPECT_LE(end, exact.get() + size);
    }
  }
}

TEST(EncoderTest, WritesIntoCallerBuffer) {
  char buf[Varint::kMax64];
  Encoder encoder(buf, sizeof(buf));
  encoder.PutVarint64(uint64_t{1} << 63);
  EXPECT_EQ(encoder.base(), buf);
  EXPECT_EQ(std::string(encoder.base(), encoder.length()),
            std::string(9, '\x80') + Bytes({0x01}));
  // The ten-byte encoding of 2^63 fills the kMax64 buffer exactly.
  EXPECT_EQ(encoder.avail(), 0u);
}

TEST(EncoderTest, GrowsIntoOwnedStorage) {
  char buf[2];
  Encoder encoder(buf, sizeof(buf));
  encoder.PutVarint32(300);
  encoder.EnsureSpace(Varint::kMax64);
  // With no room left, EnsureSpace moves to storage the Encoder owns. The expected bytes below
  // show that the earlier 300 was carried across.
  EXPECT_NE(encoder.base(), buf);
  encoder.PutVarint64(UINT64_MAX);
  for (int i = 0; i < 100; ++i) {
    encoder.EnsureSpace(1);
    encoder.PutByte(static_cast<unsigned char>(i));
  }
  std::string expected =
      Bytes({0xAC, 0x02}) + std::string(9, '\xFF') + Bytes({0x01});
  for (int i = 0; i < 100; ++i) expected.push_back(static_cast<char>(i));
  EXPECT_EQ(std::string(encoder.base(), encoder.length()), expected);
}

TEST(EncoderDeathTest, WritingPastTheLimitStops) {
  char buf[1];
  // 300 needs two bytes but the buffer holds one, so the process must die with a message matching
  // "Encoder overflow".
  EXPECT_DEATH(
      {
        Encoder encoder(buf, sizeof(buf));
        encoder.PutVarint32(300);
      },
      "Encoder overflow");
}

}  // namespace
}  // namespace util
