// The codec on its own test schemas, against protobuf's own JSON: one message
// with a field of every kind (scalars, 64-bit quoting options, repeated
// fields, maps, nested messages, sparse field numbers), and a tree of 341
// nested messages. The client measures its page messages beside its web
// bridge. How the two sides are run and checked: jspb_benchmark_support.h.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "apps/jspb/jspb_benchmark_support.h"
#include "apps/jspb/testdata/jspb_test.pb.h"

namespace apps::jspb {
namespace {

using ::jspb_testing::AllTypes;
using ::jspb_testing::Inner;

std::unique_ptr<google::protobuf::Message> EveryKindOfField() {
  auto m = std::make_unique<AllTypes>();
  m->set_i32(-123456);
  m->set_i64(-9007199254740993);
  m->set_u32(4000000000u);
  m->set_u64(18000000000000000000ull);
  m->set_s32(-77);
  m->set_s64(-1234567890123);
  m->set_f32(77777);
  m->set_f64(1ull << 60);
  m->set_sf32(-5);
  m->set_sf64(-(int64_t{1} << 55));
  m->set_d(0.1);
  m->set_f(1.5f);
  m->set_b(true);
  m->set_str("text with \"quotes\", \\ and unicode \xc3\xa9");
  m->set_byt(std::string("\x00\x01\xfe\xff bytes", 10));
  m->set_color(jspb_testing::GREEN);
  m->mutable_inner()->set_a(5);
  m->mutable_inner()->set_s("inner");
  for (int i = 0; i < 16; ++i) {
    m->add_r_i32(i * 1000 - 7000);
    m->add_r_i64(int64_t{i} << 40);
    m->add_r_d(i * 0.25);
    m->add_r_b(i % 3 == 0);
    m->add_r_str(absl::StrCat("item-", i));
    Inner* inner = m->add_r_inner();
    inner->set_a(i);
    inner->set_s(absl::StrCat("repeated-", i));
    (*m->mutable_m_str_i32())[absl::StrCat("key-", i)] = i;
    (*m->mutable_m_i32_str())[i * 3] = absl::StrCat("value-", i);
    (*m->mutable_m_u64())[uint64_t{1} << (i + 40)] = absl::StrCat("big-", i);
    (*m->mutable_m_i64_inner())[-i].set_a(i * 2);
    m->add_r_i64_jspb_string(int64_t{i} << 50);
    m->add_r_color(i % 2 == 0 ? jspb_testing::RED : jspb_testing::GREEN);
    m->add_r_f(i * 0.5f);
    m->add_r_u64(uint64_t{i} << 60);
    m->add_r_byt(absl::StrCat("bytes-", i));
    m->add_r_f800(i);
  }
  (*m->mutable_m_bool())[true] = 1;
  (*m->mutable_m_bool())[false] = 0;
  m->set_i64_js_string(9007199254740993);
  m->set_i64_jspb_string(-9007199254740993);
  m->set_i64_jspb_int52(4503599627370495);
  m->set_i64_gbigint(-4611686018427387904);
  m->set_u64_js_number(9007199254740991);
  m->set_f499(499);
  m->set_f500(500);
  m->set_f600(600);
  m->set_f700(700);
  m->mutable_inner900()->set_a(900);
  return m;
}

// `depth` levels below `node`, each node with four children.
void Grow(Inner* node, int depth, int* count) {
  node->set_a(++*count);
  node->set_s(absl::StrCat("node-", *count));
  if (depth == 0) return;
  for (int i = 0; i < 4; ++i) Grow(node->add_children(), depth - 1, count);
}

std::unique_ptr<google::protobuf::Message> Tree() {
  auto root = std::make_unique<Inner>();
  int count = 0;
  Grow(root.get(), 4, &count);
  return root;
}

}  // namespace
}  // namespace apps::jspb

int main(int argc, char** argv) {
  std::vector<apps::jspb::BenchmarkMessage> messages;
  messages.push_back({"every_kind", apps::jspb::EveryKindOfField(), 16});
  messages.push_back({"tree_of_341", apps::jspb::Tree(), 8});
  return apps::jspb::RunJspbComparison(argc, argv, std::move(messages));
}
