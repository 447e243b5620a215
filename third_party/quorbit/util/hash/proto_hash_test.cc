#include "third_party/quorbit/util/hash/proto_hash.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/hash/hash.h"
#include "gtest/gtest.h"
#include "third_party/quorbit/util/hash/proto_hash_test.pb.h"

// Counts heap allocations while a CountAllocations object is alive, so the
// tests can hold the functors to their no-allocation promise.
namespace {
thread_local int64_t allocations = 0;
thread_local bool counting = false;
}  // namespace

// The replacements pair malloc with free themselves; the compiler cannot see
// that across the replaced operators.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using ::quorbit::hash::test::Keyed;
using ::quorbit::hash::test::PayloadOnly;

class CountAllocations {
 public:
  CountAllocations() {
    allocations = 0;
    counting = true;
  }
  ~CountAllocations() { counting = false; }
  int64_t count() const { return allocations; }
};

// A message of exactly `size` serialized bytes, its payload filled with
// `fill`. The payload's tag and length take 3 bytes above 127 bytes, 4 above
// 16383 and 5 above 2097151.
Keyed MessageOfSize(size_t size, char fill = 'p') {
  Keyed m;
  size_t overhead = 2;
  if (size > 129) overhead = 3;
  if (size > 16386) overhead = 4;
  if (size > 2097155) overhead = 5;
  m.set_payload(std::string(size - overhead, fill));
  EXPECT_EQ(m.ByteSizeLong(), size);
  return m;
}

TEST(ProtoEqualTest, DifferentSizesAreUnequalWithoutSerializing) {
  Keyed a, b;
  a.set_name("a");
  b.set_name("bb");
  CountAllocations scope;
  EXPECT_FALSE(cpx::ProtoEqual()(a, b));
  EXPECT_EQ(scope.count(), 0);
}

TEST(ProtoEqualTest, OnlyTheBytesCount) {
  Keyed keyed;
  keyed.set_payload("same bytes");
  PayloadOnly payload;
  payload.set_payload("same bytes");
  EXPECT_TRUE(cpx::ProtoEqual()(keyed, payload));
  EXPECT_EQ(cpx::ProtoHash()(keyed), cpx::ProtoHash()(payload));
}

TEST(ProtoEqualTest, EmptyMessages) {
  Keyed a;
  PayloadOnly b;
  EXPECT_TRUE(cpx::ProtoEqual()(a, b));
  EXPECT_EQ(cpx::ProtoHash()(a), cpx::ProtoHash()(b));
  EXPECT_NE(cpx::ProtoHash()(a), cpx::ProtoHash()(MessageOfSize(3)));
}

TEST(ProtoEqualTest, MapInsertionOrderDoesNotMatter) {
  Keyed a, b;
  for (int i = 0; i < 100; ++i)
    (*a.mutable_counts())["k" + std::to_string(i)] = i;
  for (int i = 99; i >= 0; --i)
    (*b.mutable_counts())["k" + std::to_string(i)] = i;
  EXPECT_TRUE(cpx::ProtoEqual()(a, b));
  EXPECT_EQ(cpx::ProtoHash()(a), cpx::ProtoHash()(b));
  (*b.mutable_counts())["k50"] = 51;
  EXPECT_FALSE(cpx::ProtoEqual()(a, b));
}

// Sizes around the stack/streamed switch of the hash (1024) and the
// stack/heap switch of equality (512), and well beyond the free area, where a
// miscounting stream would trip the serializer's consistency check.
class ProtoSizesTest : public ::testing::TestWithParam<size_t> {};

TEST_P(ProtoSizesTest, EqualMessagesAreEqualAndHashAlike) {
  const size_t size = GetParam();
  const Keyed a = MessageOfSize(size);
  const Keyed b = MessageOfSize(size);
  EXPECT_TRUE(cpx::ProtoEqual()(a, b));
  EXPECT_EQ(cpx::ProtoHash()(a), cpx::ProtoHash()(b));
}

TEST_P(ProtoSizesTest, DifferenceAnywhereIsFound) {
  const size_t size = GetParam();
  const Keyed a = MessageOfSize(size);
  const std::string& payload = a.payload();
  for (size_t pos : {size_t{0}, payload.size() / 2, payload.size() - 1}) {
    Keyed b = a;
    (*b.mutable_payload())[pos] = 'q';
    EXPECT_FALSE(cpx::ProtoEqual()(a, b)) << "difference at " << pos;
    EXPECT_FALSE(cpx::ProtoEqual()(b, a)) << "difference at " << pos;
    EXPECT_NE(cpx::ProtoHash()(a), cpx::ProtoHash()(b))
        << "difference at " << pos;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProtoSizesTest,
                         ::testing::Values(3, 512, 513, 1023, 1024, 1025, 2048,
                                           2049, 4096, 100000, 3000000));

TEST(ProtoHashTest, NoAllocationUpToTheStackLimitAndWhenStreaming) {
  for (size_t size : {size_t{0}, size_t{3}, size_t{600}, size_t{1024},
                      size_t{1025}, size_t{5000}}) {
    const Keyed m = size == 0 ? Keyed() : MessageOfSize(size);
    m.ByteSizeLong();
    CountAllocations scope;
    cpx::ProtoHash()(m);
    EXPECT_EQ(scope.count(), 0) << "size " << size;
  }
}

TEST(ProtoEqualTest, AllocatesOnlyAboveTheStackLimit) {
  struct Case {
    size_t size;
    int64_t allocations;
  };
  for (const Case& c : {Case{3, 0}, Case{512, 0}, Case{513, 1}, Case{4096, 1},
                        Case{100000, 1}}) {
    const Keyed a = MessageOfSize(c.size);
    const Keyed b = MessageOfSize(c.size);
    CountAllocations scope;
    EXPECT_TRUE(cpx::ProtoEqual()(a, b));
    EXPECT_EQ(scope.count(), c.allocations) << "size " << c.size;
  }
}

TEST(ProtoHashTest, WorksAsHashSetKey) {
  absl::flat_hash_set<Keyed, cpx::ProtoHash, cpx::ProtoEqual> set;
  for (size_t size : {3, 600, 2000, 2000}) set.insert(MessageOfSize(size));
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.contains(MessageOfSize(600)));
  EXPECT_FALSE(set.contains(MessageOfSize(601)));
}

// Writes bytes into a HashingOutputStream in pieces of the given sizes,
// alternately through WriteAliasedRaw and through Next/BackUp when `aliased`.
struct SplitBytes {
  const std::string* bytes;
  const std::vector<int>* pieces;
  bool aliased;

  template <typename H>
  friend H AbslHashValue(H state, const SplitBytes& b) {
    char block[1024];
    cpx::HashingOutputStream<H> stream(block, &state);
    size_t at = 0;
    for (size_t i = 0; at < b.bytes->size(); ++i) {
      size_t n = std::min<size_t>((*b.pieces)[i % b.pieces->size()],
                                  b.bytes->size() - at);
      if (b.aliased && i % 2 == 0) {
        stream.WriteAliasedRaw(b.bytes->data() + at, static_cast<int>(n));
      } else {
        void* data;
        int size;
        stream.Next(&data, &size);
        n = std::min<size_t>(n, size);
        std::memcpy(data, b.bytes->data() + at, n);
        stream.BackUp(size - static_cast<int>(n));
      }
      at += n;
      EXPECT_EQ(stream.ByteCount(), static_cast<int64_t>(at));
    }
    stream.Finish();
    return state;
  }
};

// The hashing stream's result depends only on the bytes, not on how they
// arrive: written through its buffers, aliased in odd pieces, or mixed.
TEST(HashingOutputStreamTest, IndependentOfWriteSplitting) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>(i * 31));
  auto hash_with = [&](const std::vector<int>& pieces, bool aliased) {
    return absl::Hash<SplitBytes>()(SplitBytes{&bytes, &pieces, aliased});
  };
  const size_t reference = hash_with({1024}, false);
  EXPECT_EQ(hash_with({7, 100, 1023}, false), reference);
  EXPECT_EQ(hash_with({1}, true), reference);
  EXPECT_EQ(hash_with({1023, 1, 2048, 3000}, true), reference);
  EXPECT_EQ(hash_with({1500, 13}, true), reference);
}

}  // namespace
