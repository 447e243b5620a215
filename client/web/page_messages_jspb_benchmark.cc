// JSPB against protobuf's own JSON on the page messages the bridge converts:
// a desktop request, a push carrying the whole local state, and a push
// carrying a game library of 4 instances with 275 games each (about 100 KB of
// JSPB). How the two sides are run and checked: apps/jspb/
// jspb_benchmark_support.h.

#include <memory>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "apps/jspb/jspb_benchmark_support.h"
#include "client/v1/proto/desktop.pb.h"
#include "client/v1/proto/local_state.pb.h"
#include "client/v1/proto/web.pb.h"
#include "testing/message_filler_testing.h"

namespace kestrune::desktop {
namespace {

namespace cv1 = ::orrendel::kestrune::client::v1;
using ::google::protobuf::Message;

// Every field of the install case is filled, so both formats are measured on a fully populated
// request rather than on defaults.
std::unique_ptr<Message> DesktopRequest() {
  auto request = std::make_unique<cv1::DesktopRequest>();
  orrendel::kestrune::testing::FillEveryField(
      request->mutable_install_game_request());
  return request;
}

std::unique_ptr<Message> LocalStatePush() {
  auto request = std::make_unique<cv1::WebRequest>();
  orrendel::kestrune::testing::FillEveryField(
      request->mutable_update_local_state_request()->mutable_local_state());
  return request;
}

// Builds 4 library map entries keyed "instance-0" to "instance-3", each holding 275 games, which
// makes 1100 games in one push.
std::unique_ptr<Message> LibraryPush() {
  auto request = std::make_unique<cv1::WebRequest>();
  cv1::LibraryState* library =
      request->mutable_update_library_state_request()->mutable_library_state();
  library->set_state_version(1702400000123);
  for (int instance = 0; instance < 4; ++instance) {
    cv1::InstanceAppLibrary& games =
        (*library->mutable_libraries())[absl::StrCat("instance-", instance)];
    games.set_state_version(1702400000000 + instance);
    for (int i = 0; i < 275; ++i) {
      cv1::LocalGame* game = games.add_local_games();
      game->mutable_game_id()->set_selvane_package_name(
          absl::StrCat("com.example.studio", i % 40, ".game", i));
      game->mutable_lifecycle()->set_state(
          i % 7 == 0 ? cv1::Lifecycle::RUNNING : cv1::Lifecycle::INSTALLED);
      game->mutable_lifecycle()->set_download_progress_percentage(100);
      game->mutable_installed_version_info()->set_version_code(100000 + i);
      // i * 1000 is at most 274000, so the int product cannot overflow before it is added to the
      // 64-bit base.
      game->set_last_launched_timestamp_ms(1702300000000 + i * 1000);
      game->set_installed_timestamp_ms(1690000000000 + i * 1000);
      game->set_platform(cv1::LocalGame::PLATFORM_SELVANE);
      game->set_installation_size_bytes(1500000000ull + i * 4096);
    }
  }
  return request;
}

}  // namespace
}  // namespace kestrune::desktop

int main(int argc, char** argv) {
  using kestrune::desktop::DesktopRequest;
  using kestrune::desktop::LibraryPush;
  using kestrune::desktop::LocalStatePush;
  std::vector<apps::jspb::BenchmarkMessage> messages;
  // The last value differs by message: 64 for the two small requests and 4 for the library push of
  // about 100 KB. It is passed unchanged to RunJspbComparison.
  messages.push_back({"desktop_request", DesktopRequest(), 64});
  messages.push_back({"local_state_push", LocalStatePush(), 64});
  messages.push_back({"library_push", LibraryPush(), 4});
  return apps::jspb::RunJspbComparison(argc, argv, std::move(messages));
}
