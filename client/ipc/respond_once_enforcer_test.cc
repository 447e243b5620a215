/*
 * Checks that the enforcer forwards its single response, and that answering twice or never ends
 * the process with the matching check message.
 */
#include "client/ipc/respond_once_enforcer.h"

#include <memory>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::ipc {
namespace {

using ::orrendel::kestrune::service::v1::Datagram;

std::unique_ptr<Datagram> EmptyResponse() {
  auto response = std::make_unique<Datagram>();
  response->mutable_empty_response();
  return response;
}

TEST(RespondOnceEnforcerTest, PassesTheOneResponseToTheResponder) {
  std::vector<std::unique_ptr<Datagram>> sent;
  {
    RespondOnceEnforcer enforcer([&sent](std::unique_ptr<Datagram> response) {
      sent.push_back(std::move(response));
    });
    enforcer.Respond(EmptyResponse());
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0]->has_empty_response());
}

TEST(RespondOnceEnforcerDeathTest, SecondResponseStopsTheProcess) {
  // The threadsafe style runs the death statement in a freshly started copy of the test binary
  // rather than forking a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        RespondOnceEnforcer enforcer([](std::unique_ptr<Datagram>) {});
        enforcer.Respond(EmptyResponse());
        enforcer.Respond(EmptyResponse());
      },
      "Check failed: !responded_ Response already sent");
}

TEST(RespondOnceEnforcerDeathTest, NoResponseStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      { RespondOnceEnforcer enforcer([](std::unique_ptr<Datagram>) {}); },
      "Check failed: responded_ Response not sent");
}

}  // namespace
}  // namespace kestrune::ipc
