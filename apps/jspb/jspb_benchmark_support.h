// Runs the JSPB codec against protobuf's own JSON on a set of messages.
//
// Each print starts from a message never printed before, as the client builds
// every push from the service's message, prints it once and drops it; each
// conversion builds its own format. Before any timing every text is read back
// and compared with its message, and each benchmark checks its last result
// again, so both sides are seen to do the same work. The floor for parsing is
// the JSON library alone building its tree from the same JSPB text.
//
// Runs 7 repetitions, taking turns in a random order, and reports medians;
// the ratios are printed at the end.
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
// does not read back or a benchmark fails its check).
int RunJspbComparison(int argc, char** argv,
                      std::vector<BenchmarkMessage> messages);

}  // namespace apps::jspb

#endif  // APPS_JSPB_JSPB_BENCHMARK_SUPPORT_H_
