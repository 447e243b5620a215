// Canonicalization and resolution of realistic http(s) URLs, side by side with
// the closest equivalent work in two peers: Boost.URL (parse, normalize,
// resolve) and libcurl's URL API (set, then get). The corpus is generated
// deterministically here.
//
// Each peer is timed only on the URLs where its output and ours agree byte for
// byte, and ours is timed on that same subset. Every timed pass counts the
// URLs each side turned into a valid output and the bytes of those outputs
// ("work_urls", "work_output_bytes"), which must be the same on both sides of
// a pair. Repetitions of every run take turns in a random order; the pair
// table gives the peer's time over ours from the minima and the medians, and
// the program fails when a run fails or the work differs. Allocations are
// counted through a replaced global operator new plus libcurl's and ICU's
// memory hooks, and reported per URL.
//
// Run it from a Release build without sanitizers:  url_benchmark
#include <curl/curl.h>
#include <unicode/uclean.h>

#include <atomic>
#include <boost/url/parse.hpp>
#include <boost/url/src.hpp>  // Boost.URL compiled into this binary only.
#include <boost/url/url.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "benchmark/benchmark.h"
#include "testing/benchmark/pair_reporter.h"
#include "third_party/vexlorurl/src/url/canonical_url.h"

// ---------------------------------------------------------------------------------------
// Allocation counting. The benchmark is single-threaded; relaxed atomics keep
// the counting cheap and correct if a library starts a thread anyway.
//
// GCC sees the replaced operator new and delete inlined as malloc and free and
// reports them as mismatched; they are a matched pair by construction.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Counts every allocation the replacements below route here. Frees are never counted, and realloc
// and calloc add one each themselves, so a reported figure is allocations made, not memory held.
std::atomic<uint64_t> g_allocations{0};

// Every counted allocation in the program funnels through here. A zero-byte request is raised to
// one byte so that operator new still returns a distinct non-null pointer, as the language
// requires.
void* CountedMalloc(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

// Throwing forms turn a null from malloc into std::bad_alloc; the nothrow forms below hand the
// null back instead.
void* operator new(size_t size) {
  void* p = CountedMalloc(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size) {
  void* p = CountedMalloc(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return CountedMalloc(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return CountedMalloc(size);
}
// All four deletes go straight to free, matching the malloc in CountedMalloc; the sized forms
// ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

extern "C" {
// Hooks handed to curl_global_init_mem in main so that libcurl's own allocations reach the same
// counter; the ICU hooks below do the same through u_setMemoryFunctions.
void* CurlMalloc(size_t size) { return CountedMalloc(size); }
void CurlFree(void* p) { std::free(p); }
void* CurlRealloc(void* p, size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::realloc(p, size);
}
// Copies the terminator too, so n is strlen plus one; on a failed allocation it returns null
// without copying.
char* CurlStrdup(const char* s) {
  const size_t n = std::strlen(s) + 1;
  auto* copy = static_cast<char*>(CountedMalloc(n));
  if (copy != nullptr) std::memcpy(copy, s, n);
  return copy;
}
void* CurlCalloc(size_t count, size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::calloc(count, size);
}
void* U_CALLCONV IcuAlloc(const void*, size_t size) {
  return CountedMalloc(size);
}
void* U_CALLCONV IcuRealloc(const void*, void* p, size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::realloc(p, size);
}
void U_CALLCONV IcuFree(const void*, void* p) { std::free(p); }
}

// ---------------------------------------------------------------------------------------
// The corpus.

constexpr int kCorpusSize = 4000;
// A fixed seed makes the corpus, and so the agreeing subsets and their sizes, the same on every
// run.
constexpr uint32_t kSeed = 4242;

// Every random draw goes through rng_, so the corpus depends on the order of calls: main draws all
// URLs before any reference, and drawing more URLs first would change every reference.
class CorpusGenerator {
 public:
  CorpusGenerator() : rng_(kSeed) {}

  std::string Url() {
    std::string url;
    // The scheme is decided first because the default-port choice below depends on it; 15% of URLs
    // get an upper-case scheme to exercise case folding.
    const bool https = Chance(55);
    url += Chance(15) ? (https ? "HTTPS://" : "HTTP://")
                      : (https ? "https://" : "http://");
    if (Chance(3)) url += "user@";
    url += Host();
    // Pick(10) gives 0 to 9: values 0 and 1 (20%) add the scheme's default port, 2 and 3 (20%) add
    // a non-default one, and the rest add no port.
    const uint32_t port = Pick(10);
    if (port < 2) {
      url += https ? ":443" : ":80";  // Default ports are dropped.
    } else if (port < 4) {
      url += Chance(50) ? ":8080" : ":8443";
    }
    url += Path();
    if (Chance(40)) url += Query();
    if (Chance(10)) url += "#section-" + std::to_string(Pick(20));
    return url;
  }

  std::string Reference() {
    static const char* const kReferences[] = {
        "../img/logo.png",
        "./style.css",
        "page2.html",
        "/abs/path?x=1",
        "?page=3",
        "#top",
        "//cdn.example.test/lib.js",
        "../../up/../x",
        "sub/dir/",
        "g;x?y#s",
        "https://Other.TEST/x",
        "/search?q=a%20b",
        "../",
        ".",
        "index.html#Intro",
        "assets/%7Euser/app.js",
        "/A/./b/../C",
        "?",
        "news/2024/item-17?ref=home",
    };
    // Uniform over the fixed list; relative forms, dot segments, empty query and absolute
    // references are all covered.
    return kReferences[Pick(std::size(kReferences))];
  }

 private:
  // Three percent of hosts are private IPv4 addresses with random last two octets; the rest are an
  // optional subdomain, a name and a TLD.
  std::string Host() {
    if (Chance(3))
      return "192.168." + std::to_string(Pick(256)) + "." +
             std::to_string(Pick(256));
    static const char* const kSubdomains[] = {
        "www",    "api", "cdn",   "store",    "games",
        "static", "m",   "login", "accounts", "img"};
    static const char* const kNames[] = {"example", "vexlor", "kestrune",
                                         "site",    "play",   "orrendel",
                                         "quorbit", "selvane"};
    static const char* const kIdnNames[] = {
        "b\xC3\xBC"
        "cher",
        "m\xC3\xBC"
        "nchen",
        "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "sp\xC3\xA4t"};
    static const char* const kTlds[] = {"test", "com", "net", "org", "example"};
    std::string host;
    if (Chance(70))
      host += std::string(kSubdomains[Pick(std::size(kSubdomains))]) + ".";
    // Six percent of names come from the non-ASCII list, so host encoding is exercised on a small
    // share of the corpus.
    host += Chance(6) ? kIdnNames[Pick(std::size(kIdnNames))]
                      : kNames[Pick(std::size(kNames))];
    host += ".";
    host += kTlds[Pick(std::size(kTlds))];
    if (Chance(35)) MixCase(&host);
    return host;
  }

  std::string Path() {
    static const char* const kWords[] = {
        "index.html", "news",    "a",         "b",          "static",
        "img",        "v1",      "api",       "search",     "users",
        "profile",    "assets",  "js",        "app.css",    "docs",
        "games",      "library", "store",     "2024",       "item-17",
        "logo.png",   "%7Euser", "caf%C3%A9", "Read_Me.txt"};
    std::string path;
    // Zero to five segments, each a dot segment 8% of the time, so resolution of "." and ".." in a
    // base path gets tested too.
    const uint32_t segments = Pick(6);
    for (uint32_t i = 0; i < segments; ++i) {
      path += "/";
      if (Chance(8)) {
        path += Chance(50) ? "." : "..";
      } else {
        path += kWords[Pick(std::size(kWords))];
      }
    }
    // With no segments the path would be empty, so a lone "/" is appended; otherwise 20% of paths
    // get a trailing slash.
    if (segments == 0 || Chance(20)) path += "/";
    return path;
  }

  std::string Query() {
    static const char* const kKeys[] = {"q",  "page", "lang",      "ref",
                                        "id", "sort", "utm_source"};
    static const char* const kValues[] = {
        "en", "games", "42", "a%20b", "home", "desc", "x-y_z", "%E2%9C%93"};
    std::string query = "?";
    // One to three key=value pairs joined with "&".
    const uint32_t count = 1 + Pick(3);
    for (uint32_t i = 0; i < count; ++i) {
      if (i > 0) query += "&";
      query += kKeys[Pick(std::size(kKeys))];
      query += "=";
      query += kValues[Pick(std::size(kValues))];
    }
    return query;
  }

  // Only ASCII lower-case letters can change, each with 40% chance; bytes of multi-byte characters
  // lie outside 'a'..'z' and are left alone.
  void MixCase(std::string* text) {
    for (char& c : *text) {
      if (c >= 'a' && c <= 'z' && Chance(40))
        c = static_cast<char>(c - 'a' + 'A');
    }
  }

  // Pick(100) is 0 to 99, so Chance(55) is true for 55 of the 100 values.
  bool Chance(uint32_t percent) { return Pick(100) < percent; }
  // Uniform over 0 to n-1 inclusive; n must be at least one.
  uint32_t Pick(size_t n) {
    return std::uniform_int_distribution<uint32_t>(
        0, static_cast<uint32_t>(n - 1))(rng_);
  }

  std::mt19937 rng_;
};

// ---------------------------------------------------------------------------------------
// One operation per library. Each returns the output text ("" with ok false on
// failure).

struct Output {
  bool ok = false;
  std::string text;
};

// Asks libcurl to drop a port equal to the scheme's default and to return international hosts in
// punycode, so its output can match ours byte for byte.
constexpr unsigned kCurlGetFlags = CURLU_NO_DEFAULT_PORT | CURLU_PUNYCODE;

// Returns the text even when invalid; Agreeing ignores it unless both sides are ok.
Output OursCanonicalize(const std::string& input) {
  const url::CanonicalUrl url(input);
  return {url.is_valid(), url.text()};
}

// Accepts relative references as well as absolute URLs, then normalizes the owned copy; only a
// parse failure makes the result not ok.
Output BoostCanonicalize(const std::string& input) {
  auto parsed = boost::urls::parse_uri_reference(input);
  if (!parsed) return {};
  boost::urls::url url(*parsed);
  url.normalize();
  return {true, std::string(url.buffer())};
}

// The handle is created and freed per call, and text is freed on every path, so no libcurl memory
// outlives the call.
Output CurlCanonicalize(const std::string& input) {
  CURLU* handle = curl_url();
  Output output;
  char* text = nullptr;
  if (curl_url_set(handle, CURLUPART_URL, input.c_str(), 0) == CURLUE_OK &&
      curl_url_get(handle, CURLUPART_URL, &text, kCurlGetFlags) == CURLUE_OK) {
    output = {true, text};
  }
  curl_free(text);
  curl_url_cleanup(handle);
  return output;
}

// A base URL, pre-parsed by each library from our canonical text.
struct Base {
  // Owns the base text; boost is a view into that text, so this object must not move once the view
  // is set.
  url::CanonicalUrl ours;
  boost::urls::url_view boost;
  // Owned here and released at the end of main, after the timed runs that duplicate it.
  CURLU* curl = nullptr;
};

struct Pair {
  // Points into main's bases vector, which is not resized after the pairs are made.
  const Base* base;
  std::string reference;
};

Output OursResolve(const Pair& pair) {
  const url::CanonicalUrl url =
      pair.base->ours.ResolveReference(pair.reference);
  return {url.is_valid(), url.text()};
}

Output BoostResolve(const Pair& pair) {
  auto reference = boost::urls::parse_uri_reference(pair.reference);
  if (!reference) return {};
  boost::urls::url url;
  if (!boost::urls::resolve(pair.base->boost, *reference, url)) return {};
  url.normalize();
  return {true, std::string(url.buffer())};
}

Output CurlResolve(const Pair& pair) {
  // Works on a duplicate so that setting the reference never changes the shared base handle;
  // setting a relative URL on a handle that already holds one resolves it against that URL.
  CURLU* handle = curl_url_dup(pair.base->curl);
  Output output;
  char* text = nullptr;
  if (curl_url_set(handle, CURLUPART_URL, pair.reference.c_str(), 0) ==
          CURLUE_OK &&
      curl_url_get(handle, CURLUPART_URL, &text, kCurlGetFlags) == CURLUE_OK) {
    output = {true, text};
  }
  curl_free(text);
  curl_url_cleanup(handle);
  return output;
}

// ---------------------------------------------------------------------------------------
// The timed loops: the same work as above, without copying the output out.
// Each adds the valid outputs it made and their bytes to `work`.

struct Work {
  // Both totals run across every timed pass of a benchmark; Register divides them by the iteration
  // count.
  uint64_t urls = 0;
  uint64_t output_bytes = 0;

  void Add(size_t bytes) {
    ++urls;
    output_bytes += bytes;
  }
};

void OursCanonicalizeLoop(const std::vector<const std::string*>& inputs,
                          Work& work) {
  for (const std::string* input : inputs) {
    url::CanonicalUrl url(*input);
    // Keeps the result alive so the compiler cannot drop the canonicalization as unused.
    benchmark::DoNotOptimize(url.text().data());
    // Only valid results count, matching the ok flag that OursCanonicalize reports.
    if (url.is_valid()) work.Add(url.text().size());
  }
}

void BoostCanonicalizeLoop(const std::vector<const std::string*>& inputs,
                           Work& work) {
  for (const std::string* input : inputs) {
    auto parsed = boost::urls::parse_uri_reference(*input);
    if (!parsed) continue;
    boost::urls::url url(*parsed);
    url.normalize();
    benchmark::DoNotOptimize(url.buffer().data());
    // Every successful parse counts, mirroring BoostCanonicalize, which treats only a parse
    // failure as not ok.
    work.Add(url.buffer().size());
  }
}

void CurlCanonicalizeLoop(const std::vector<const std::string*>& inputs,
                          Work& work) {
  for (const std::string* input : inputs) {
    CURLU* handle = curl_url();
    char* text = nullptr;
    if (curl_url_set(handle, CURLUPART_URL, input->c_str(), 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_URL, &text, kCurlGetFlags) ==
            CURLUE_OK) {
      benchmark::DoNotOptimize(text);
      // The length comes from strlen because libcurl returns a C string rather than a sized
      // buffer.
      work.Add(std::strlen(text));
    }
    curl_free(text);
    curl_url_cleanup(handle);
  }
}

void OursResolveLoop(const std::vector<const Pair*>& pairs, Work& work) {
  for (const Pair* pair : pairs) {
    url::CanonicalUrl url = pair->base->ours.ResolveReference(pair->reference);
    benchmark::DoNotOptimize(url.text().data());
    if (url.is_valid()) work.Add(url.text().size());
  }
}

void BoostResolveLoop(const std::vector<const Pair*>& pairs, Work& work) {
  for (const Pair* pair : pairs) {
    auto reference = boost::urls::parse_uri_reference(pair->reference);
    if (!reference) continue;
    boost::urls::url url;
    if (!boost::urls::resolve(pair->base->boost, *reference, url)) continue;
    url.normalize();
    benchmark::DoNotOptimize(url.buffer().data());
    work.Add(url.buffer().size());
  }
}

void CurlResolveLoop(const std::vector<const Pair*>& pairs, Work& work) {
  for (const Pair* pair : pairs) {
    CURLU* handle = curl_url_dup(pair->base->curl);
    char* text = nullptr;
    if (curl_url_set(handle, CURLUPART_URL, pair->reference.c_str(), 0) ==
            CURLUE_OK &&
        curl_url_get(handle, CURLUPART_URL, &text, kCurlGetFlags) ==
            CURLUE_OK) {
      benchmark::DoNotOptimize(text);
      work.Add(std::strlen(text));
    }
    curl_free(text);
    curl_url_cleanup(handle);
  }
}

// Seven repetitions per run give the pair table enough samples for both a minimum and a median.
constexpr int kRepetitions = 7;

// Registers one timed loop over `items`, reporting its work and allocations
// per pass over them.
template <typename Item, typename Loop>
void Register(const std::string& name, const std::vector<const Item*>* items,
              Loop loop) {
  // The lambda keeps the pointer, so the vector it names must live until RunSpecifiedBenchmarks
  // returns; main's locals do.
  benchmark::RegisterBenchmark(
      name.c_str(),
      [items, loop](benchmark::State& state) {
        // An empty subset would divide by zero below and mean nothing, so the run is marked as
        // failed instead.
        if (items->empty()) {
          state.SkipWithError("no agreeing URLs");
          return;
        }
        uint64_t allocations = 0;
        Work work;
        for (auto _ : state) {
          // Sampling the counter around the loop alone leaves out the framework's own allocations
          // between iterations.
          const uint64_t before = g_allocations.load(std::memory_order_relaxed);
          loop(*items, work);
          allocations += g_allocations.load(std::memory_order_relaxed) - before;
        }
        const double iterations = static_cast<double>(state.iterations());
        // Total URLs processed: e.g. 5 iterations over 3000 agreeing URLs give 15000, so 30000
        // counted allocations report 2.0 allocs_per_url.
        const double count = iterations * static_cast<double>(items->size());
        state.SetItemsProcessed(static_cast<int64_t>(count));
        // Work is reported per pass, so two runs over the same subset must show equal work_urls
        // and work_output_bytes.
        state.counters["work_urls"] =
            static_cast<double>(work.urls) / iterations;
        state.counters["work_output_bytes"] =
            static_cast<double>(work.output_bytes) / iterations;
        state.counters["allocs_per_url"] =
            static_cast<double>(allocations) / count;
      })
      ->Unit(benchmark::kMicrosecond)
      ->MinTime(0.2)
      ->Repetitions(kRepetitions);
}

// The pair table's reporter, which also keeps each run's allocations per URL.
class Reporter : public benchmark_pairs::PairReporter {
 public:
  // Takes only per-iteration runs without errors, so aggregate rows such as the median never enter
  // the allocation samples, then hands every run to the base reporter for the pair table.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      if (auto it = run.counters.find("allocs_per_url");
          it != run.counters.end()) {
        allocations_[Name(run)].push_back(it->second.value);
      }
    }
    PairReporter::ReportRuns(runs);
  }

  // The median over the runs of `name`.
  double Allocations(const std::string& name) const {
    // Returns zero for a name that recorded no runs, for example one skipped as empty.
    auto it = allocations_.find(name);
    return it == allocations_.end() ? 0 : benchmark_pairs::Median(it->second);
  }

 private:
  std::map<std::string, std::vector<double>> allocations_;
};

// The three vectors are index-aligned, entry i of each belonging to item i; the result points into
// items, which must outlive it.
template <typename Item>
std::vector<const Item*> Agreeing(const std::vector<Item>& items,
                                  const std::vector<Output>& ours,
                                  const std::vector<Output>& peer) {
  std::vector<const Item*> agreeing;
  for (size_t i = 0; i < items.size(); ++i) {
    // Only outputs both valid and byte-identical count, so a pair is timed on the same inputs
    // producing the same text.
    if (ours[i].ok && peer[i].ok && ours[i].text == peer[i].text)
      agreeing.push_back(&items[i]);
  }
  return agreeing;
}

template <typename Item, typename Function>
std::vector<Output> RunAll(const std::vector<Item>& items, Function function) {
  // Untimed reference pass whose outputs, in item order, decide the agreeing subsets.
  std::vector<Output> outputs;
  outputs.reserve(items.size());
  for (const Item& item : items) outputs.push_back(function(item));
  return outputs;
}

// Prints one example of a disagreement, so that the reader sees why URLs were
// left out.
template <typename Describe>
void ShowFirstDisagreement(const char* peer_name, size_t size,
                           const std::vector<Output>& ours,
                           const std::vector<Output>& peer, Describe describe) {
  // Stops at the first index that Agreeing would reject, and prints nothing when every entry
  // agrees.
  for (size_t i = 0; i < size; ++i) {
    if (ours[i].ok && peer[i].ok && ours[i].text == peer[i].text) continue;
    std::printf("  e.g. %s: %s\n    ours %s \"%s\"\n    %-4s %s \"%s\"\n",
                peer_name, describe(i).c_str(), ours[i].ok ? "ok " : "bad",
                ours[i].text.c_str(), peer_name, peer[i].ok ? "ok " : "bad",
                peer[i].text.c_str());
    return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  UErrorCode icu_status = U_ZERO_ERROR;
  // Must come before anything allocates through ICU, or ICU refuses the new functions.
  u_setMemoryFunctions(nullptr, IcuAlloc, IcuRealloc, IcuFree, &icu_status);
  // Has to precede every other libcurl call so that all of libcurl's allocations use the counting
  // hooks.
  if (curl_global_init_mem(CURL_GLOBAL_DEFAULT, CurlMalloc, CurlFree,
                           CurlRealloc, CurlStrdup, CurlCalloc) != CURLE_OK) {
    std::fprintf(stderr, "curl_global_init_mem failed\n");
    return 1;
  }
  // Ends with status 1 when setup of the interleaved runs fails.
  if (!benchmark_pairs::InitializeInterleaved(argc, argv)) return 1;

  CorpusGenerator generator;
  std::vector<std::string> urls;
  // Every URL is generated before any reference, which keeps the reference sequence fixed for a
  // given corpus size.
  for (int i = 0; i < kCorpusSize; ++i) urls.push_back(generator.Url());

  // Bases for resolution: our canonical text of each valid URL, parsed by every
  // library.
  std::vector<Base> bases;
  // Reserving the full URL count means push_back never reallocates, so views set into earlier
  // bases stay valid and the pairs' pointers stay fixed.
  bases.reserve(urls.size());
  for (const std::string& text : urls) {
    url::CanonicalUrl ours(text);
    // A base is kept only when ours accepts it, Boost parses it as an absolute URI and libcurl
    // accepts it, so every library starts from the same text.
    if (!ours.is_valid()) continue;
    auto boost_view = boost::urls::parse_uri(ours.text());
    CURLU* curl = curl_url();
    if (!boost_view || curl_url_set(curl, CURLUPART_URL, ours.text().c_str(),
                                    0) != CURLUE_OK) {
      curl_url_cleanup(curl);
      continue;
    }
    // The view parsed above points into the moved-from text, so it is replaced after the move.
    bases.push_back(Base{std::move(ours), boost::urls::url_view(), curl});
    // The view must point into the stored text, not the moved-from one.
    bases.back().boost = *boost::urls::parse_uri(bases.back().ours.text());
  }
  std::vector<Pair> pairs;
  for (int i = 0; i < kCorpusSize; ++i) {
    // Bases are assigned round robin: with 3900 bases, pair 3950 uses base 50.
    pairs.push_back(Pair{&bases[static_cast<size_t>(i) % bases.size()],
                         generator.Reference()});
  }

  // Outputs are computed once, untimed, to choose which items each pair of runs is timed on.
  const std::vector<Output> ours_canonical = RunAll(urls, OursCanonicalize);
  const std::vector<Output> boost_canonical = RunAll(urls, BoostCanonicalize);
  const std::vector<Output> curl_canonical = RunAll(urls, CurlCanonicalize);
  const std::vector<Output> ours_resolved = RunAll(pairs, OursResolve);
  const std::vector<Output> boost_resolved = RunAll(pairs, BoostResolve);
  const std::vector<Output> curl_resolved = RunAll(pairs, CurlResolve);

  std::vector<const std::string*> all_urls;
  for (const std::string& text : urls) all_urls.push_back(&text);
  std::vector<const Pair*> all_pairs;
  for (const Pair& pair : pairs) all_pairs.push_back(&pair);
  // Each peer gets its own subset, so the boost and curl rows can cover different URLs.
  const auto canonical_boost = Agreeing(urls, ours_canonical, boost_canonical);
  const auto canonical_curl = Agreeing(urls, ours_canonical, curl_canonical);
  const auto resolved_boost = Agreeing(pairs, ours_resolved, boost_resolved);
  const auto resolved_curl = Agreeing(pairs, ours_resolved, curl_resolved);

  std::printf("corpus: %d URLs, %zu valid bases, %d references\n", kCorpusSize,
              bases.size(), kCorpusSize);
  std::printf(
      "agreeing outputs: canonicalize boost %zu, curl %zu; resolve boost %zu, "
      "curl %zu\n",
      canonical_boost.size(), canonical_curl.size(), resolved_boost.size(),
      resolved_curl.size());
  // Builders for the example line; pair_at shows the base's canonical text followed by the
  // reference.
  auto url_at = [&](size_t i) { return "\"" + urls[i] + "\""; };
  auto pair_at = [&](size_t i) {
    return "\"" + pairs[i].base->ours.text() + "\" + \"" + pairs[i].reference +
           "\"";
  };
  ShowFirstDisagreement("boost", urls.size(), ours_canonical, boost_canonical,
                        url_at);
  ShowFirstDisagreement("curl", urls.size(), ours_canonical, curl_canonical,
                        url_at);
  ShowFirstDisagreement("boost", pairs.size(), ours_resolved, boost_resolved,
                        pair_at);
  ShowFirstDisagreement("curl", pairs.size(), ours_resolved, curl_resolved,
                        pair_at);

  // The "all" runs time ours over the whole corpus, invalid inputs included, as a baseline outside
  // the pair table.
  Register("canonicalize/all/ours", &all_urls, OursCanonicalizeLoop);
  Register("canonicalize/agree_boost/ours", &canonical_boost,
           OursCanonicalizeLoop);
  Register("canonicalize/agree_boost/boost", &canonical_boost,
           BoostCanonicalizeLoop);
  Register("canonicalize/agree_curl/ours", &canonical_curl,
           OursCanonicalizeLoop);
  Register("canonicalize/agree_curl/curl", &canonical_curl,
           CurlCanonicalizeLoop);
  Register("resolve/all/ours", &all_pairs, OursResolveLoop);
  Register("resolve/agree_boost/ours", &resolved_boost, OursResolveLoop);
  Register("resolve/agree_boost/boost", &resolved_boost, BoostResolveLoop);
  Register("resolve/agree_curl/ours", &resolved_curl, OursResolveLoop);
  Register("resolve/agree_curl/curl", &resolved_curl, CurlResolveLoop);

  // Its allocation medians are read back for the summary table after the runs finish.
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const struct {
    const char* operation;
    const char* peer;
    size_t urls;
  } kRows[] = {
      {"canonicalize", "boost", canonical_boost.size()},
      {"canonicalize", "curl", canonical_curl.size()},
      {"resolve", "boost", resolved_boost.size()},
      {"resolve", "curl", resolved_curl.size()},
  };
  std::vector<benchmark_pairs::Pair> table_pairs;
  for (const auto& row : kRows) {
    const std::string prefix =
        std::string(row.operation) + "/agree_" + row.peer + "/";
    // These names must equal the registered ones exactly, for example
    // "canonicalize/agree_boost/ours", or the table cannot find the pair.
    table_pairs.push_back({prefix + "ours", prefix + row.peer});
  }
  // The returned flag decides the exit status.
  const bool comparable = reporter.table().Print(table_pairs, stdout);

  std::printf("\n%-13s %-6s %6s %11s %11s %11s %11s %9s %9s\n", "operation",
              "peer", "URLs", "ours ns/URL", "peer ns/URL", "ratio (min)",
              "ratio (med)", "ours allocs", "peer allocs");
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const auto& row = kRows[i];
    const benchmark_pairs::PairTable::Comparison c =
        reporter.table().Compare(table_pairs[i]);
    // A pair the table cannot compare, such as a failed run or differing work, is printed without
    // numbers.
    if (!c.problem.empty()) {
      std::printf("%-13s %-6s %6zu not comparable\n", row.operation, row.peer,
                  row.urls);
      continue;
    }
    // The 1e9 factor turns seconds per pass into nanoseconds before dividing by the URLs in that
    // pass: a median of 0.0015 over 3000 URLs prints 500.0.
    const double urls = static_cast<double>(row.urls);
    std::printf("%-13s %-6s %6zu %11.1f %11.1f %10.2fx %10.2fx %9.2f %9.2f\n",
                row.operation, row.peer, row.urls, c.ours.median * 1e9 / urls,
                c.peer.median * 1e9 / urls, c.min_ratio, c.median_ratio,
                reporter.Allocations(table_pairs[i].ours),
                reporter.Allocations(table_pairs[i].peer));
  }
  std::printf(
      "ns/URL from the median run; ratio: peer time / our time for the same "
      "URLs (above 1: ours is faster)\n");

  // Base handles are released before curl_global_cleanup, since libcurl must still be initialized
  // when they are freed.
  for (Base& base : bases) curl_url_cleanup(base.curl);
  curl_global_cleanup();
  benchmark::Shutdown();
  // Any pair the table could not compare makes the program exit with 1.
  return comparable ? 0 : 1;
}
