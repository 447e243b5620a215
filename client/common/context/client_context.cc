#include "client/common/context/client_context.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/escaping.h"
#include "absl/strings/numbers.h"
#include "base/log/log.h"
#include "client/common/text/redacted_text.h"
#include "platform/cef/cef_version.h"

namespace kestrune::desktop {
namespace {

namespace client = ::orrendel::kestrune::client::v1;
namespace shared = ::orrendel::kestrune::shared::v1;

}  // namespace

ClientContext::ClientContext() {
  absl::MutexLock lock(&mutex_);
  context_.set_version_string(kClientVersionString);
  context_.set_cef_version_string(CEF_VERSION);
}

void ClientContext::SetOnboardingRequired(bool required) {
  absl::MutexLock lock(&mutex_);
  if (context_.onboarding_required() == required) return;
  LOG(INFO) << "ClientContext: Setting onboarding required to " << required;
  if (required) {
    context_.set_onboarding_required(true);
  } else {
    context_.clear_onboarding_required();
  }
  header_stale_ = true;
}

void ClientContext::SetSupportsVulkan(bool supported) {
  absl::MutexLock lock(&mutex_);
  if (context_.supports_vulkan() == supported) return;
  LOG(INFO) << "ClientContext: Setting supports_vulkan to " << supported;
  if (supported) {
    context_.set_supports_vulkan(true);
  } else {
    context_.clear_supports_vulkan();
  }
  header_stale_ = true;
}

void ClientContext::SetSupportsHoudini(bool supported) {
  absl::MutexLock lock(&mutex_);
  if (context_.supports_houdini() == supported) return;
  LOG(INFO) << "ClientContext: Setting supports_houdini to " << supported;
  if (supported) {
    context_.set_supports_houdini(true);
  } else {
    context_.clear_supports_houdini();
  }
  header_stale_ = true;
}

void ClientContext::SetSelvaneDeviceInfo(
    const client::SelvaneDeviceInfo& info) {
  absl::MutexLock lock(&mutex_);
  if (info.device_id() == last_device_info_.device_id() &&
      info.kestrune_consistency_token() ==
          last_device_info_.kestrune_consistency_token()) {
    return;
  }
  // Known to the log before any line can quote it.
  consistency_token_.Set(info.kestrune_consistency_token());
  last_device_info_ = info;
  LOG(INFO) << "ClientContext: Received Selvane device info: "
            << RedactedText(info);

  // The conversion leaves the digits read before a failure (or the nearest
  // limit on overflow), and that value is used: the id comes from the
  // service, which knows no other form.
  int64_t selvane_id = 0;
  if (!absl::SimpleAtoi(info.device_id(), &selvane_id)) {
    LOG(WARNING)
        << "ClientContext: Cannot convert Selvane ID from string to int64.";
  }
  if (selvane_id != context_.selvane_id()) {
    header_stale_ = true;
    if (selvane_id != 0) {
      LOG(INFO) << "ClientContext: Setting selvane ID.";
      context_.set_selvane_id(selvane_id);
    } else {
      LOG(INFO) << "ClientContext: Clearing Selvane ID.";
      context_.clear_selvane_id();
    }
  }

  if (info.kestrune_consistency_token() ==
      context_.kestrune_consistency_token()) {
    return;
  }
  header_stale_ = true;
  if (!info.kestrune_consistency_token().empty()) {
    LOG(INFO) << "ClientContext: Setting consistency token.";
    context_.set_kestrune_consistency_token(info.kestrune_consistency_token());
  } else {
    LOG(INFO) << "ClientContext: Clearing consistency token.";
    context_.clear_kestrune_consistency_token();
  }
}

void ClientContext::SetPcId(const client::DeviceIdInfo& info) {
  absl::MutexLock lock(&mutex_);
  if (info.pc_id() == context_.pc_id()) return;
  LOG(INFO) << "ClientContext: Received PC ID: " << info.pc_id();
  if (!info.pc_id().empty()) {
    LOG(INFO) << "ClientContext: Setting PC ID.";
    context_.set_pc_id(info.pc_id());
  } else {
    LOG(INFO) << "ClientContext: Clearing PC ID.";
    context_.clear_pc_id();
  }
  header_stale_ = true;
}

void ClientContext::SetEncodedPerformanceCharacteristics(
    absl::string_view value) {
  absl::MutexLock lock(&mutex_);
  if (context_.encoded_performance_characteristics() == value) return;
  LOG(INFO) << "ClientContext: Setting encoded_performance_characteristics to "
            << value;
  if (!value.empty()) {
    context_.set_encoded_performance_characteristics(std::string(value));
  } else {
    context_.clear_encoded_performance_characteristics();
  }
  header_stale_ = true;
}

void ClientContext::SetMachineTier(int tier) {
  // The context's enumeration is closed: a number it does not define could
  // not be stored, so it counts as unknown (0).
  const bool known = client::MachineTier_IsValid(tier);
  const int stored = known ? tier : client::MACHINE_TIER_UNKNOWN;
  absl::MutexLock lock(&mutex_);
  if (static_cast<int>(context_.machine_tier()) == stored) return;
  if (!known) {
    LOG(WARNING) << "ClientContext: Unknown machine_tier " << tier
                 << " taken as 0";
  }
  LOG(INFO) << "ClientContext: Setting machine_tier to " << stored;
  if (stored != 0) {
    context_.set_machine_tier(static_cast<client::MachineTier>(stored));
  } else {
    context_.clear_machine_tier();
  }
  header_stale_ = true;
}

void ClientContext::SetKestruneWindowsId(absl::string_view id) {
  absl::MutexLock lock(&mutex_);
  if (context_.kestrune_windows_id() == id) return;
  LOG(INFO) << "ClientContext: Setting kestrune_windows_id to " << id;
  context_.set_kestrune_windows_id(std::string(id));
  header_stale_ = true;
}

void ClientContext::SetNumOnboardedAccounts(int32_t count) {
  absl::MutexLock lock(&mutex_);
  if (context_.num_onboarded_accounts() == count) return;
  LOG(INFO) << "ClientContext: Setting num_onboarded_accounts to " << count;
  if (count != 0) {
    context_.set_num_onboarded_accounts(count);
  } else {
    context_.clear_num_onboarded_accounts();
  }
  header_stale_ = true;
}

void ClientContext::SetFeatures(const shared::KestruneFeatures& features) {
  // The context's feature list is a closed enumeration: numbers it does not
  // define cannot be stored, so they are left out before comparing.
  std::vector<int> known;
  int unknown = 0;
  known.reserve(features.features_size());
  for (int feature : features.features()) {
    if (shared::KestruneFeatures::Feature_IsValid(feature)) {
      known.push_back(feature);
    } else {
      ++unknown;
    }
  }
  absl::MutexLock lock(&mutex_);
  if (std::equal(known.begin(), known.end(), context_.features().begin(),
                 context_.features().end())) {
    return;
  }
  if (unknown > 0) {
    LOG(WARNING) << "ClientContext: Ignoring " << unknown
                 << " unknown features";
  }
  LOG(INFO) << "ClientContext: Setting changed features";
  context_.clear_features();
  for (int feature : known) {
    context_.add_features(
        static_cast<shared::KestruneFeatures::Feature>(feature));
  }
  header_stale_ = true;
}

bool ClientContext::onboarding_required() const {
  absl::MutexLock lock(&mutex_);
  return context_.onboarding_required();
}

std::pair<std::string, std::string> ClientContext::GetHeader() {
  absl::MutexLock lock(&mutex_);
  if (header_stale_) {
    // Set makes the new value known to the log before it leaves here, and
    // the one it replaces stays known a while for pages that echo it late.
    std::string value = EncodeLocked();
    // A URL's user-info escapes the padding ("%3D"), which would leave the
    // rest, token and all, unknown to the log.
    header_unpadded_.Set(value.substr(0, value.find_last_not_of('=') + 1));
    header_value_.Set(std::move(value));
    header_stale_ = false;
  }
  return {kClientContextHeaderName, header_value_.value()};
}

std::string ClientContext::EncodeHeaderValueUncached() const {
  absl::MutexLock lock(&mutex_);
  return EncodeLocked();
}

std::string ClientContext::EncodeLocked() const {
  std::string wire;
  context_.SerializeToString(&wire);
  // Web-safe alphabet, but padded: abseil's web-safe encoder drops the
  // padding, so the standard one is translated.
  std::string text = absl::Base64Escape(wire);
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  return text;
}

}  // namespace kestrune::desktop
