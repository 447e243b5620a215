// Runs the JSPB codec against protobuf's own JSON on a set of messages.
//
// Each print starts from a message never printed before, as the client builds
// every push from the service's message, prints it once and drops it; each
// conversion builds its own format. Before any timing every text is read back
// and compared with its message. Each benchmark then checks every result it
// makes, with the timing paused, and counts the good ones per iteration
// ("work_messages_printed", "work_texts_read"): a wrong result fails the run,
// and both sides of a pair must have done the same work. The floor for
// parsing is the JSON library alone building its tree from the same JSPB
// text, checked against the tree made before timing.
//
// Every run has 7 repetitions, all taking turns in a random order. The pair
// table (testing/benchmark/pair_table.h) gives, per message, the peer's time
// over ours from the minima and the medians for printing, for each JSPB
// parser against protobuf's JSON, and for each parser against the floor.
#ifndef APPS_JSPB_JSPB_BENCHMARK_SUPPORT_H_
#define APPS_JSPB_JSPB_BENCHMARK_SUPPORT_H_

#include <memory>
#include <vector>

#include "google/protobuf/message.h"

namespace apps::jspb {

// One message to convert both ways.
struct BenchmarkMessage {
  const char* name;
  std::unique_ptr<google::protobuf::Message> message;
  // Messages converted per timed iteration: fresh copies are made with the
  // clock stopped, and a batch keeps stopping the clock cheap beside them.
  int batch;
};

// Runs the comparison on `messages` with the benchmark flags of the command
// line and prints the ratios; returns the program's exit code (1 when a text
// does not read back, a run fails or the two sides of a pair did different
// work).
int RunJspbComparison(int argc, char** argv,
                      std::vector<BenchmarkMessage> messages);

}  // namespace apps::jspb

#endif  // APPS_JSPB_JSPB_BENCHMARK_SUPPORT_H_
