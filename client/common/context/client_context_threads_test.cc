// The header read on the IO thread while the pipe's inbox and the UI
// thread change the context.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "client/common/context/client_context.h"
#include "client/v1/proto/client_context.pb.h"
#include "gtest/gtest.h"

namespace kestrune::desktop {
namespace {

namespace client = ::orrendel::kestrune::client::v1;

// Eight readers decode every header they get while two writers change device info, flags and the
// Windows id. A reader counts a value as bad if it is not base64, does not parse, or lacks the
// version string; any of these would show a torn or half-built value.
TEST(ClientContextThreadsTest, HeaderReadersSeeWholeMessagesWhileWritersRun) {
  ClientContext context;
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        std::string wire;
        client::KestruneClientContext decoded;
        if (!absl::WebSafeBase64Unescape(context.GetHeader().second, &wire) ||
            !decoded.ParseFromString(wire) ||
            decoded.version_string() != kClientVersionString) {
          bad.fetch_add(1);
        }
        (void)context.onboarding_required();
      }
    });
  }
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < 400; ++i) {
        client::SelvaneDeviceInfo info;
        info.set_device_id(absl::StrCat(i));
        info.set_kestrune_consistency_token(absl::StrCat("t", w, "-", i));
        context.SetSelvaneDeviceInfo(info);
        // The two flags follow the loop counter, so the writers often repeat values already held
        // and take the unchanged path as well as the changing one.
        context.SetSupportsVulkan(i % 2 == 0);
        context.SetOnboardingRequired(i % 3 == 0);
        context.SetKestruneWindowsId(absl::StrCat("w", i));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // Readers stop only after both writers are done. The final header must then equal a fresh
  // encoding, so no stale cached value outlives the last change.
  stop.store(true);
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(context.GetHeader().second, context.EncodeHeaderValueUncached());
}

}  // namespace
}  // namespace kestrune::desktop
