#include "apps/jspb/jspb_benchmark_support.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "apps/jspb/jspb_format.h"
#include "benchmark/benchmark.h"
#include "google/protobuf/util/json_util.h"
#include "google/protobuf/util/message_differencer.h"
#include "nlohmann/json.hpp"

namespace apps::jspb {
namespace {

using ::google::protobuf::Message;
using ::google::protobuf::util::MessageDifferencer;

// One message and its texts in both forms.
struct Sample {
  const char* name;
  std::unique_ptr<Message> message;
  int batch;
  std::string jspb;
  std::string json;
};

std::vector<Sample>& Samples() {
  static std::vector<Sample>* const samples = new std::vector<Sample>();
  return *samples;
}

// A message as fresh as one the client builds for a push: a copy read from
// the source's wire form, its maps held as maps only.
std::unique_ptr<Message> FreshCopy(const Message& source,
                                   const std::string& wire) {
  std::unique_ptr<Message> copy(source.New());
  copy->ParseFromString(wire);
  return copy;
}

JspbFormatOptions Options(bool sax) {
  JspbFormatOptions options;
  options.use_sax_parser = sax;
  return options;
}

bool Same(const Message& a, const Message& b) {
  return MessageDifferencer::Equals(a, b);
}

// Prints every sample both ways and checks that each text reads back as its
// message, with both JSPB parsers and with protobuf's JSON reader. False,
// with the reason printed, when one does not.
bool PrepareSamples() {
  for (Sample& s : Samples()) {
    if (!JspbFormat(Options(false)).SerializeToString(*s.message, &s.jspb) ||
        !google::protobuf::util::MessageToJsonString(*s.message, &s.json)
             .ok()) {
      std::fprintf(stderr, "%s: printing failed\n", s.name);
      return false;
    }
    for (const bool sax : {false, true}) {
      std::unique_ptr<Message> back(s.message->New());
      if (!JspbFormat(Options(sax)).Parse(s.jspb, back.get()) ||
          !Same(*back, *s.message)) {
        std::fprintf(stderr, "%s: JSPB text does not read back (%s)\n", s.name,
                     sax ? "sax" : "tree");
        return false;
      }
    }
    std::unique_ptr<Message> back(s.message->New());
    if (!google::protobuf::util::JsonStringToMessage(s.json, back.get()).ok() ||
        !Same(*back, *s.message)) {
      std::fprintf(stderr, "%s: JSON text does not read back\n", s.name);
      return false;
    }
    if (nlohmann::json::parse(s.jspb, nullptr, false).is_discarded()) {
      std::fprintf(stderr, "%s: JSPB text is not JSON\n", s.name);
      return false;
    }
    std::printf("%-17s JSPB %7zu bytes, JSON %7zu bytes, %d per iteration\n",
                s.name, s.jspb.size(), s.json.size(), s.batch);
  }
  return true;
}

// Prints `batch` fresh copies per iteration with `print`; `check` must accept
// the last text.
template <typename Print, typename Check>
void PrintFresh(benchmark::State& state, Print print, Check check) {
  const Sample& s = Samples()[state.range(0)];
  const std::string wire = s.message->SerializeAsString();
  std::vector<std::unique_ptr<Message>> fresh(s.batch);
  std::string text;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& m : fresh) m = FreshCopy(*s.message, wire);
    state.ResumeTiming();
    for (const auto& m : fresh) {
      text.clear();
      print(*m, &text);
      benchmark::DoNotOptimize(text.data());
    }
  }
  if (!check(s, text)) state.SkipWithError("printed a different text");
  state.SetItemsProcessed(state.iterations() * s.batch);
}

void BM_JspbPrint(benchmark::State& state) {
  PrintFresh(
      state,
      [](const Message& m, std::string* out) {
        JspbFormat(Options(false)).SerializeToString(m, out);
      },
      // Map entries print by key, so the text is always the same.
      [](const Sample& s, const std::string& text) { return text == s.jspb; });
}

void BM_ProtoJsonPrint(benchmark::State& state) {
  PrintFresh(
      state,
      [](const Message& m, std::string* out) {
        (void)google::protobuf::util::MessageToJsonString(m, out);
      },
      // Map entries print in the order of each copy's hash table, so the text
      // is compared by what it reads back as.
      [](const Sample& s, const std::string& text) {
        std::unique_ptr<Message> back(s.message->New());
        return google::protobuf::util::JsonStringToMessage(text, back.get())
                   .ok() &&
               Same(*back, *s.message);
      });
}

// Reads `text` `batch` times per iteration into one message with `parse`;
// the last result must equal the sample's message.
template <typename Parse>
void ParseInto(benchmark::State& state, const std::string& text, Parse parse) {
  const Sample& s = Samples()[state.range(0)];
  std::unique_ptr<Message> m(s.message->New());
  for (auto _ : state) {
    for (int i = 0; i < s.batch; ++i) {
      if (!parse(text, m.get())) {
        state.SkipWithError("parse failed");
        return;
      }
    }
  }
  if (!Same(*m, *s.message)) state.SkipWithError("read a different message");
  state.SetItemsProcessed(state.iterations() * s.batch);
}

void BM_JspbParseTree(benchmark::State& state) {
  ParseInto(state, Samples()[state.range(0)].jspb,
            [](const std::string& text, Message* m) {
              return JspbFormat(Options(false)).Parse(text, m);
            });
}

void BM_JspbParseSax(benchmark::State& state) {
  ParseInto(state, Samples()[state.range(0)].jspb,
            [](const std::string& text, Message* m) {
              return JspbFormat(Options(true)).Parse(text, m);
            });
}

void BM_ProtoJsonParse(benchmark::State& state) {
  ParseInto(state, Samples()[state.range(0)].json,
            [](const std::string& text, Message* m) {
              m->Clear();
              return google::protobuf::util::JsonStringToMessage(text, m).ok();
            });
}

// The JSON library alone, building the tree of the same JSPB text.
void BM_JsonTreeOnly(benchmark::State& state) {
  const Sample& s = Samples()[state.range(0)];
  size_t elements = 0;
  for (auto _ : state) {
    for (int i = 0; i < s.batch; ++i) {
      nlohmann::json tree = nlohmann::json::parse(s.jspb, nullptr, false);
      elements = tree.size();
      benchmark::DoNotOptimize(tree);
    }
  }
  if (elements == 0) state.SkipWithError("no tree");
  state.SetItemsProcessed(state.iterations() * s.batch);
}

void Register() {
  const struct {
    const char* name;
    void (*run)(benchmark::State&);
  } benchmarks[] = {
      {"BM_JspbPrint", BM_JspbPrint},
      {"BM_ProtoJsonPrint", BM_ProtoJsonPrint},
      {"BM_JspbParseTree", BM_JspbParseTree},
      {"BM_JspbParseSax", BM_JspbParseSax},
      {"BM_ProtoJsonParse", BM_ProtoJsonParse},
      {"BM_JsonTreeOnly", BM_JsonTreeOnly},
  };
  for (const auto& b : benchmarks) {
    benchmark::RegisterBenchmark(b.name, b.run)
        ->DenseRange(0, static_cast<int>(Samples().size()) - 1)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true)
        ->MinTime(0.2);
  }
}

// Remembers the median time per message of each benchmark to print ratios at
// the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
        continue;
      }
      // A single run stands for itself when repetitions are turned off.
      const std::string name =
          run.run_name.function_name + "/" + run.run_name.args;
      const int batch = Samples()[std::stoi(run.run_name.args)].batch;
      if (run.run_type == Run::RT_Aggregate || medians_.count(name) == 0) {
        medians_[name] = run.GetAdjustedCPUTime() / batch;
      }
      if (run.error_occurred) failed_ = true;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf(
        "\nMedian CPU time per message; ratios above 1 mean JSPB is faster "
        "than protobuf's JSON (print, parse) or slower than the JSON tree "
        "alone (floor):\n");
    std::printf("%-17s %9s %9s %7s %9s %9s %9s %9s %7s %7s %7s %7s\n",
                "message", "jspb-prt", "json-prt", "print", "jspb-tre",
                "jspb-sax", "json-prs", "floor", "tree", "sax", "tree/fl",
                "sax/fl");
    for (size_t i = 0; i < Samples().size(); ++i) {
      const std::string n = absl::StrCat("/", i);
      const double jp = Time("BM_JspbPrint" + n);
      const double pp = Time("BM_ProtoJsonPrint" + n);
      const double jt = Time("BM_JspbParseTree" + n);
      const double js = Time("BM_JspbParseSax" + n);
      const double pj = Time("BM_ProtoJsonParse" + n);
      const double fl = Time("BM_JsonTreeOnly" + n);
      std::printf(
          "%-17s %9.2f %9.2f %6.2fx %9.2f %9.2f %9.2f %9.2f %6.2fx %6.2fx "
          "%6.2fx %6.2fx\n",
          Samples()[i].name, jp / 1e3, pp / 1e3, Ratio(pp, jp), jt / 1e3,
          js / 1e3, pj / 1e3, fl / 1e3, Ratio(pj, jt), Ratio(pj, js),
          Ratio(jt, fl), Ratio(js, fl));
    }
    std::printf("(times in microseconds)\n");
    if (failed_) std::printf("SOME BENCHMARKS FAILED THEIR CHECKS\n");
  }

  bool failed() const { return failed_; }

 private:
  static double Ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0; }

  double Time(const std::string& name) const {
    auto it = medians_.find(name);
    return it == medians_.end() ? 0 : it->second;
  }

  std::map<std::string, double> medians_;
  bool failed_ = false;
};

}  // namespace

int RunJspbComparison(int argc, char** argv,
                      std::vector<BenchmarkMessage> messages) {
  for (BenchmarkMessage& m : messages) {
    Samples().push_back({m.name, std::move(m.message), m.batch, {}, {}});
  }
  // Repetitions of the two sides take turns in a random order, so that a
  // change in the machine's load falls on both; a flag given on the command
  // line comes later and wins.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!PrepareSamples()) return 1;
  Register();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return reporter.failed() ? 1 : 0;
}

}  // namespace apps::jspb
