#include "apps/jspb/jspb_benchmark_support.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "apps/jspb/jspb_format.h"
#include "benchmark/benchmark.h"
#include "google/protobuf/util/json_util.h"
#include "google/protobuf/util/message_differencer.h"
#include "nlohmann/json.hpp"
#include "testing/benchmark/pair_reporter.h"

namespace apps::jspb {
namespace {

using ::google::protobuf::Message;
using ::google::protobuf::util::MessageDifferencer;

constexpr int kRepetitions = 7;

// One message and its texts in both forms.
struct Sample {
  const char* name;
  std::unique_ptr<Message> message;
  int batch;
  std::string jspb;
  std::string json;
  nlohmann::json tree;  // The JSON library's tree of `jspb`.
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
    s.tree = nlohmann::json::parse(s.jspb, nullptr, false);
    if (s.tree.is_discarded()) {
      std::fprintf(stderr, "%s: JSPB text is not JSON\n", s.name);
      return false;
    }
    std::printf("%-17s JSPB %7zu bytes, JSON %7zu bytes, %d per iteration\n",
                s.name, s.jspb.size(), s.json.size(), s.batch);
  }
  return true;
}

// Counts the results of a run that are what they should be; the benchmarks
// check every iteration's results with the timing paused. A run with a wrong
// result fails; otherwise the count per iteration is its work ("work_" +
// `what`).
class Results {
 public:
  Results(const char* what, int batch) : what_(what), batch_(batch) {}

  // Checks one iteration's results: `check(i)` for i in [0, batch).
  template <typename Check>
  void Count(Check check) {
    for (int i = 0; i < batch_; ++i) ++(check(i) ? good_ : bad_);
  }

  void Report(benchmark::State& state) const {
    if (bad_ > 0) {
      state.SkipWithError(absl::StrCat(bad_, " ", what_, " wrong").c_str());
      return;
    }
    state.counters[absl::StrCat("work_", what_)] =
        static_cast<double>(good_) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(good_);
  }

 private:
  const char* what_;
  const int batch_;
  int64_t good_ = 0;
  int64_t bad_ = 0;
};

// Prints `batch` fresh copies per iteration with `print`, each into a text
// of its own kept from iteration to iteration; `check` must accept every
// text.
template <typename Print, typename Check>
void PrintFresh(benchmark::State& state, Print print, Check check) {
  const Sample& s = Samples()[state.range(0)];
  const std::string wire = s.message->SerializeAsString();
  std::vector<std::unique_ptr<Message>> fresh(s.batch);
  std::vector<std::string> texts(s.batch);
  Results results("messages_printed", s.batch);
  auto check_texts = [&](int i) { return check(s, texts[i]); };
  bool printed = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (printed) results.Count(check_texts);
    for (auto& m : fresh) m = FreshCopy(*s.message, wire);
    state.ResumeTiming();
    for (int i = 0; i < s.batch; ++i) {
      texts[i].clear();
      print(*fresh[i], &texts[i]);
      benchmark::DoNotOptimize(texts[i].data());
    }
    printed = true;
  }
  if (printed) results.Count(check_texts);
  results.Report(state);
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

// Reads `text` `batch` times per iteration with `parse`, each time into a
// result of its own kept from iteration to iteration; `check` must accept
// every result.
template <typename Result, typename Parse, typename Check>
void ReadInto(benchmark::State& state, std::vector<Result>& read,
              const std::string& text, Parse parse, Check check) {
  const Sample& s = Samples()[state.range(0)];
  Results results("texts_read", s.batch);
  for (auto _ : state) {
    for (int i = 0; i < s.batch; ++i) {
      if (!parse(text, read[i])) {
        state.SkipWithError("parse failed");
        return;
      }
    }
    state.PauseTiming();
    results.Count([&](int i) { return check(s, read[i]); });
    state.ResumeTiming();
  }
  results.Report(state);
}

template <typename Parse>
void ParseInto(benchmark::State& state, const std::string& text, Parse parse) {
  const Sample& s = Samples()[state.range(0)];
  std::vector<std::unique_ptr<Message>> read;
  for (int i = 0; i < s.batch; ++i) read.emplace_back(s.message->New());
  ReadInto(
      state, read, text,
      [&](const std::string& in, std::unique_ptr<Message>& m) {
        return parse(in, m.get());
      },
      [](const Sample& sample, const std::unique_ptr<Message>& m) {
        return Same(*m, *sample.message);
      });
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
  std::vector<nlohmann::json> read(s.batch);
  ReadInto(
      state, read, s.jspb,
      [](const std::string& text, nlohmann::json& tree) {
        tree = nlohmann::json::parse(text, nullptr, false);
        return !tree.is_discarded();
      },
      [](const Sample& sample, const nlohmann::json& tree) {
        return tree == sample.tree;
      });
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
        ->Repetitions(kRepetitions)
        ->MinTime(0.2);
  }
}

// Our side of each comparison and its peer, for every sample; the floor
// pairs set our parsers beside the JSON library building its tree alone.
struct Comparisons {
  benchmark_pairs::Pair print, tree, sax, tree_floor, sax_floor;
};

Comparisons ComparisonsOf(size_t sample) {
  const std::string n = absl::StrCat("/", sample);
  return {{"BM_JspbPrint" + n, "BM_ProtoJsonPrint" + n},
          {"BM_JspbParseTree" + n, "BM_ProtoJsonParse" + n},
          {"BM_JspbParseSax" + n, "BM_ProtoJsonParse" + n},
          {"BM_JspbParseTree" + n, "BM_JsonTreeOnly" + n},
          {"BM_JspbParseSax" + n, "BM_JsonTreeOnly" + n}};
}

// Prints the pair table and a summary of its ratios per message; false when
// a pair cannot be compared.
bool PrintRatios(const benchmark_pairs::PairTable& table) {
  std::vector<benchmark_pairs::Pair> pairs;
  for (size_t i = 0; i < Samples().size(); ++i) {
    const Comparisons c = ComparisonsOf(i);
    for (const auto& pair : {c.print, c.tree, c.sax, c.tree_floor, c.sax_floor})
      pairs.push_back(pair);
  }
  const bool comparable = table.Print(pairs, stdout);
  std::printf(
      "\nRatios min/median. print, tree, sax: protobuf's JSON time over "
      "JSPB's (above 1: JSPB is faster);\nfloor: the JSON tree alone over "
      "JSPB's parse (the share of the parse the JSON library's tree takes)\n");
  std::printf("%-17s %13s %13s %13s %13s %13s\n", "message", "print", "tree",
              "sax", "tree floor", "sax floor");
  for (size_t i = 0; i < Samples().size(); ++i) {
    const Comparisons c = ComparisonsOf(i);
    std::printf("%-17s", Samples()[i].name);
    for (const auto& pair :
         {c.print, c.tree, c.sax, c.tree_floor, c.sax_floor}) {
      const benchmark_pairs::PairTable::Comparison r = table.Compare(pair);
      if (!r.problem.empty()) {
        std::printf(" %13s", "-");
      } else {
        std::printf(
            " %13s",
            absl::StrFormat("%.2f/%.2f", r.min_ratio, r.median_ratio).c_str());
      }
    }
    std::printf("\n");
  }
  return comparable;
}

}  // namespace

int RunJspbComparison(int argc, char** argv,
                      std::vector<BenchmarkMessage> messages) {
  for (BenchmarkMessage& m : messages) {
    Samples().push_back({m.name, std::move(m.message), m.batch, {}, {}, {}});
  }
  if (!benchmark_pairs::InitializeInterleaved(argc, argv)) return 1;
  if (!PrepareSamples()) return 1;
  Register();
  benchmark_pairs::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return PrintRatios(reporter.table()) ? 0 : 1;
}

}  // namespace apps::jspb
