// What printing costs in memory: it neither grows the message it prints nor
// holds a long string more than once. Every allocation of this program goes
// through the counting operator new below.

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "apps/jspb/jspb_format.h"
#include "apps/jspb/testdata/jspb_test.pb.h"
#include "google/protobuf/io/zero_copy_stream.h"
#include "gtest/gtest.h"

namespace {

// Bytes held through operator new now, and the most held since the last
// reset.
std::atomic<size_t> live_bytes{0};
std::atomic<size_t> peak_bytes{0};

// Each block starts with its size, padded to keep the caller's alignment.
constexpr size_t kHeader = alignof(std::max_align_t);

void* Allocate(size_t size) noexcept {
  char* block = static_cast<char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<size_t*>(block) = size;
  const size_t live = live_bytes.fetch_add(size) + size;
  size_t peak = peak_bytes.load();
  while (live > peak && !peak_bytes.compare_exchange_weak(peak, live)) {
  }
  return block + kHeader;
}

void* AllocateOrThrow(size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void Free(void* p) noexcept {
  if (p == nullptr) return;
  char* block = static_cast<char*>(p) - kHeader;
  live_bytes.fetch_sub(*reinterpret_cast<size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace apps::jspb {
namespace {

// The most bytes `run` held at once beyond what was held before it.
template <typename Run>
size_t PeakHeapOf(Run run) {
  const size_t before = live_bytes.load();
  peak_bytes.store(before);
  run();
  return peak_bytes.load() - before;
}

// Takes any amount of output into one small buffer, counting it.
class DiscardingStream : public google::protobuf::io::ZeroCopyOutputStream {
 public:
  bool Next(void** data, int* size) override {
    *data = buffer_;
    *size = sizeof(buffer_);
    count_ += sizeof(buffer_);
    return true;
  }
  void BackUp(int count) override { count_ -= count; }
  int64_t ByteCount() const override { return count_; }

 private:
  char buffer_[8192];
  int64_t count_ = 0;
};

constexpr size_t k16MB = size_t{16} << 20;

// Length of the text of an AllTypes whose one field, numbered `number` (below
// 500), prints as `value_size` bytes.
int64_t TextSize(int number, size_t value_size) {
  return static_cast<int64_t>(1 + 5 * (number - 1) + value_size + 1);
}

TEST(JspbMemoryTest, PrintingALongStringHoldsItOnce) {
  jspb_testing::AllTypes m;
  m.set_str(std::string(k16MB, 'a'));
  JspbFormat format({});
  std::string text;
  const size_t peak = PeakHeapOf([&] { text = *format.Serialize(m); });
  EXPECT_EQ(static_cast<int64_t>(text.size()), TextSize(14, k16MB + 2));
  EXPECT_LT(peak, size_t{64} << 20);
}

// Without the output in memory, printing holds no more than a constant,
// however much the escaping or base64 grows a value.
TEST(JspbMemoryTest, PrintingToAStreamHoldsAConstant) {
  struct Case {
    const char* name;
    void (*fill)(jspb_testing::AllTypes*);
    int64_t size;
  };
  const Case cases[] = {
      {"escaped string",
       [](jspb_testing::AllTypes* m) { m->set_str(std::string(k16MB, '<')); },
       TextSize(14, 6 * k16MB + 2)},
      {"string of U+2028",
       [](jspb_testing::AllTypes* m) {
         std::string s;
         for (size_t i = 0; i < k16MB / 3; ++i) s += "\xE2\x80\xA8";
         m->add_r_str(std::move(s));
       },
       TextSize(22, 6 * (k16MB / 3) + 4)},
      {"bytes",
       [](jspb_testing::AllTypes* m) { m->set_byt(std::string(k16MB, 'b')); },
       TextSize(15, (k16MB + 2) / 3 * 4 + 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jspb_testing::AllTypes m;
    c.fill(&m);
    JspbFormat format({});
    DiscardingStream out;
    bool ok = false;
    const size_t peak =
        PeakHeapOf([&] { ok = format.SerializeToStream(m, &out); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(out.ByteCount(), c.size);
    EXPECT_LT(peak, size_t{256} << 10);
  }
}

// Printing a map must not leave a second copy of its entries in the message.
TEST(JspbMemoryTest, PrintingMapsLeavesTheMessageAsItWas) {
  jspb_testing::AllTypes m;
  for (int i = 0; i < 10000; ++i) {
    (*m.mutable_m_i32_str())[i] = "value " + std::to_string(i);
  }
  for (int i = 0; i < 100; ++i) {
    (*m.mutable_m_i64_inner())[i].add_children()->set_s("child");
  }
  const size_t before = m.SpaceUsedLong();
  const std::string text = *JspbFormat({}).Serialize(m);
  EXPECT_EQ(m.SpaceUsedLong(), before);
  // And the text is the same when it is printed again.
  EXPECT_EQ(*JspbFormat({}).Serialize(m), text);
  EXPECT_EQ(m.SpaceUsedLong(), before);
  // The measure sees the copy that reading a map as a repeated field makes.
  m.GetReflection()->GetRepeatedMessage(
      m, jspb_testing::AllTypes::descriptor()->FindFieldByName("m_i32_str"), 0);
  EXPECT_GT(m.SpaceUsedLong(), before + 10000 * sizeof(void*));
  EXPECT_EQ(*JspbFormat({}).Serialize(m), text);
}

}  // namespace
}  // namespace apps::jspb
