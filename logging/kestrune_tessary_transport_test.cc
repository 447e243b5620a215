/*
 * Checks the transport factories against their contracts. The upload URL must parse to the fixed
 * HTTPS endpoint, and KestruneLogContext must carry the source and client information.
 * CreateKestruneTessaryTransport must accept exactly the three listed sources and reject nearby
 * values with INVALID_ARGUMENT. CreateTransportOrDebug must log one error line, and only when it
 * falls back.
 */
#include "logging/kestrune_tessary_transport.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "base/log/log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "logging/recorder_test_util.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "metricsrecorder/debug_transport.h"
#include "metricsrecorder/tessary_transport_impl.h"
#include "testing/wire_bytes.h"
#include "third_party/vexlorurl/src/url/canonical_url.h"

namespace kestrune::logging {
namespace {

namespace wsq = ::wireless_selvane_quenmark;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(KestruneUploadUrlTest, IsTheFixedHttpsEndpointOnOurReservedHost) {
  const std::string text = kKestruneUploadUrl;
  // Counts the whole URL text, so a change to any part of the constant fails here first.
  EXPECT_EQ(text.size(), 44u);
  const url::CanonicalUrl parsed(text);
  ASSERT_TRUE(parsed.is_valid());
  // Already canonical: the client sends exactly this text.
  EXPECT_EQ(parsed.text(), text);
  EXPECT_EQ(parsed.scheme(), "https");
  EXPECT_EQ(parsed.host(), "logs.vexlor.example");
  EXPECT_EQ(parsed.host().size(), 19u);
  EXPECT_TRUE(parsed.IsUnderDomain("example"));
  EXPECT_EQ(parsed.PortOrDefault(), 443);
  EXPECT_EQ(parsed.path(), "/log");
  EXPECT_EQ(parsed.query(), "hasfast=true");
  EXPECT_EQ(parsed.fragment(), "");
}

TEST(KestruneLogContextTest, CarriesTheSourceAndThisClientsType) {
  const wsq::cplusplus::proto::LogContext context =
      KestruneLogContext(1649, wsq::KestruneClientInfo());
  EXPECT_EQ(context.log_source(),
            wsq::LogSourceEnum::KESTRUNE_RECORDER_TESTING);
  EXPECT_FALSE(context.has_account_name());
  EXPECT_FALSE(context.has_kelbrin_cookie());
  // client_type 26, then an empty but present kestrune_client_info.
  EXPECT_EQ(::orrendel::kestrune::testing::Hex(
                context.client_info().SerializeAsString()),
            "08 1a b2 01 00");

  wsq::KestruneClientInfo info;
  info.set_kestrune_client_type(wsq::KestruneClientInfo::EMULATOR);
  // Whatever client information is passed in comes back unchanged inside client_info; the check
  // compares serialized bytes.
  EXPECT_EQ(KestruneLogContext(1518, info)
                .client_info()
                .kestrune_client_info()
                .SerializeAsString(),
            info.SerializeAsString());

  // A negative source fails LogSource_IsValid, so the context has no log source set at all.
  EXPECT_FALSE(KestruneLogContext(-7, {}).has_log_source());
}

TEST(CreateKestruneTessaryTransportTest,
     MakesTheLoggingTransportForOurSources) {
  for (int source : {1518, 1649, 2003}) {
    SCOPED_TRACE(source);
    auto transport = CreateKestruneTessaryTransport(source, {});
    ASSERT_TRUE(transport.ok()) << transport.status();
    // The cast through get() checks the concrete type that Create returned, not just that the call
    // succeeded.
    EXPECT_NE(dynamic_cast<orrendel::metricsrecorder::TessaryTransportImpl*>(
                  transport->get()),
              nullptr);
  }
  // These are the neighbours of each accepted value, a negation, and small values. StrCat yields
  // the same message text as the factory's StrFormat with %d.
  for (int source : {0, 7, 1517, 1650, 2004, -1518}) {
    SCOPED_TRACE(source);
    EXPECT_EQ(CreateKestruneTessaryTransport(source, {}).status(),
              absl::InvalidArgumentError(
                  absl::StrCat("Invalid log source value: ", source)));
  }
}

TEST(CreateTransportOrDebugTest, GivesTheLoggingTransportWithoutAnError) {
  // The sink is created before either call so it sees every error line; the kError threshold keeps
  // lower-severity lines out.
  CapturingSink errors(absl::LogSeverity::kError);
  auto transport = CreateTransportOrDebug(2003, wsq::KestruneClientInfo());
  EXPECT_NE(dynamic_cast<orrendel::metricsrecorder::TessaryTransport*>(
                transport.get()),
            nullptr);
  // A successful creation logs nothing at error level or above.
  EXPECT_THAT(errors.lines(), IsEmpty());

  auto debug = CreateTransportOrDebug(7, wsq::KestruneClientInfo());
  EXPECT_NE(dynamic_cast<orrendel::metricsrecorder::DebugTransport<
                wireless_selvane_kestrune::KestruneRecordBatch>*>(debug.get()),
            nullptr);
  // The expected line joins the factory's text around util::StatusToString, which renders the
  // status as its code, a colon, then its message.
  EXPECT_THAT(errors.lines(),
              ElementsAre("Unable to create KestruneTessaryTransport: "
                          "INVALID_ARGUMENT: Invalid log source value: 7. "
                          "Falling back to DebugTransport."));
}

}  // namespace
}  // namespace kestrune::logging
