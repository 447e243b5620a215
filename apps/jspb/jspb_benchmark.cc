// JSPB against protobuf's own JSON on the same messages: printing, and
// parsing with both JSPB parsers. Prints the time ratios after the run.
//
// Each JSPB iteration builds its format, as every conversion in the program
// does.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "apps/jspb/jspb_format.h"
#include "apps/jspb/testdata/jspb_test.pb.h"
#include "benchmark/benchmark.h"
#include "google/protobuf/util/json_util.h"

namespace apps::jspb {
namespace {

using jspb_testing::AllTypes;

// A few hundred fields: scalars, strings, nested repeated messages, maps.
AllTypes LargeMessage() {
  AllTypes m;
  m.set_i32(-12345);
  m.set_i64(9007199254740993);
  m.set_u32(4000000000u);
  m.set_u64(1234567890123);
  m.set_d(3.14159);
  m.set_f(2.5f);
  m.set_b(true);
  m.set_str("The quick brown fox jumps over the lazy dog");
  m.set_byt(std::string(48, '\x7f'));
  m.set_color(jspb_testing::GREEN);
  for (int i = 0; i < 40; ++i) {
    jspb_testing::Inner* inner = m.add_r_inner();
    inner->set_a(i * 37);
    inner->set_s("game-" + std::to_string(i) +
                 "-com.example.some.package.name");
    for (int j = 0; j < 3; ++j) {
      jspb_testing::Inner* child = inner->add_children();
      child->set_a(j);
      child->set_s("child title " + std::to_string(j));
    }
  }
  for (int i = 0; i < 30; ++i) {
    m.add_r_str("https://example.com/assets/icon_" + std::to_string(i) +
                ".png");
    m.add_r_i32(i * 1000 - 7);
    m.add_r_i64(int64_t{1} << (i + 10));
  }
  for (int i = 0; i < 10; ++i) m.add_r_d(i / 7.0);
  for (int i = 0; i < 20; ++i) {
    (*m.mutable_m_str_i32())["key_" + std::to_string(i)] = i;
    (*m.mutable_m_i32_str())[i] = "value " + std::to_string(i);
  }
  m.set_f600(600);
  m.mutable_inner900()->set_s("sparse");
  return m;
}

AllTypes SmallMessage() {
  AllTypes m;
  m.set_i32(7);
  m.set_str("library");
  m.set_b(true);
  return m;
}

const AllTypes& Message(int which) {
  static const AllTypes* const small = new AllTypes(SmallMessage());
  static const AllTypes* const large = new AllTypes(LargeMessage());
  return which == 0 ? *small : *large;
}

JspbFormatOptions Options(bool sax) {
  JspbFormatOptions options;
  options.use_sax_parser = sax;
  return options;
}

void BM_JspbPrint(benchmark::State& state) {
  const AllTypes& m = Message(state.range(0));
  for (auto _ : state) {
    JspbFormat format(Options(false));
    std::string text;
    format.SerializeToString(m, &text);
    benchmark::DoNotOptimize(text);
  }
}

void BM_ProtoJsonPrint(benchmark::State& state) {
  const AllTypes& m = Message(state.range(0));
  for (auto _ : state) {
    std::string text;
    (void)google::protobuf::util::MessageToJsonString(m, &text);
    benchmark::DoNotOptimize(text);
  }
}

void JspbParse(benchmark::State& state, bool sax) {
  const std::string text =
      *JspbFormat(Options(false)).Serialize(Message(state.range(0)));
  AllTypes m;
  for (auto _ : state) {
    JspbFormat format(Options(sax));
    if (!format.Parse(text, &m)) state.SkipWithError("parse failed");
  }
}
void BM_JspbParseTree(benchmark::State& state) { JspbParse(state, false); }
void BM_JspbParseSax(benchmark::State& state) { JspbParse(state, true); }

void BM_ProtoJsonParse(benchmark::State& state) {
  std::string text;
  (void)google::protobuf::util::MessageToJsonString(Message(state.range(0)),
                                                    &text);
  AllTypes m;
  for (auto _ : state) {
    m.Clear();
    if (!google::protobuf::util::JsonStringToMessage(text, &m).ok()) {
      state.SkipWithError("parse failed");
    }
  }
}

// Arg 0: small message; 1: large message.
BENCHMARK(BM_JspbPrint)->Arg(0)->Arg(1);
BENCHMARK(BM_ProtoJsonPrint)->Arg(0)->Arg(1);
BENCHMARK(BM_JspbParseTree)->Arg(0)->Arg(1);
BENCHMARK(BM_JspbParseSax)->Arg(0)->Arg(1);
BENCHMARK(BM_ProtoJsonParse)->Arg(0)->Arg(1);

// Remembers the time per iteration of each run to print ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the median stands for the benchmark.
    for (const Run& run : runs) {
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median")
          medians_[name] = run.GetAdjustedCPUTime();
      } else if (run.iterations > 0) {
        ns_[name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf(
        "\nRatios (protobuf JSON time / JSPB time; above 1 means JSPB "
        "is faster):\n");
    for (const char* size : {"0", "1"}) {
      const char* label = size[0] == '0' ? "small" : "large";
      Ratio(label, "print", "BM_ProtoJsonPrint", "BM_JspbPrint", size);
      Ratio(label, "parse (tree)", "BM_ProtoJsonParse", "BM_JspbParseTree",
            size);
      Ratio(label, "parse (sax)", "BM_ProtoJsonParse", "BM_JspbParseSax", size);
    }
  }

 private:
  void Ratio(const char* label, const char* what, const std::string& base,
             const std::string& jspb, const std::string& size) const {
    const double b = Time(base + "/" + size);
    const double j = Time(jspb + "/" + size);
    if (b <= 0 || j <= 0) return;
    std::printf("  %-6s %-13s %6.2fx\n", label, what, b / j);
  }

  double Time(const std::string& name) const {
    auto median = medians_.find(name);
    if (median != medians_.end()) return median->second;
    auto single = ns_.find(name);
    return single == ns_.end() ? 0 : single->second;
  }

  std::map<std::string, double> ns_;
  std::map<std::string, double> medians_;
};

}  // namespace
}  // namespace apps::jspb

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  apps::jspb::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
