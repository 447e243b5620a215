/*
 * Keeps a process-wide registry of named settings, their group prefixes and group listeners. A
 * setting registers itself on construction. The manager files it under its name and every group
 * prefix, and installs a listener on it so that each change also calls the listeners of the
 * setting's groups. The state lives in a shared SettingData that each setting also holds, so a
 * setting can unregister even after the manager is gone.
 */
#include "geo/render/oru/base/setting.h"

#include <atomic>
#include <sstream>
#include <utility>

#include "geo/render/oru/base/static_deleter.h"
#include "geo/render/oru/base/string_util.h"

namespace oru::base {

namespace {

constexpr char kManagerListenerKey[] = "SettingManager";

std::atomic<SettingManager*> manager{nullptr};

// A listener may change the listeners it belongs to; the calls go to a
// snapshot.
void CallListeners(const std::map<std::string, SettingListener>& listeners,
                   SettingBase* setting) {
  // Callbacks are copied out before any of them runs, so one that adds or erases listeners does
  // not disturb the loop; disabled or empty entries are skipped.
  std::vector<std::function<void(SettingBase*)>> callbacks;
  for (const auto& [key, listener] : listeners) {
    if (listener.enabled && listener.callback) {
      callbacks.push_back(listener.callback);
    }
  }
  for (auto& callback : callbacks) callback(setting);
}

// "oru", "oru/net", "oru/net/X" for "/oru/net/X/name".
std::vector<std::string> GroupsOf(const std::string& name) {
  std::vector<std::string> pieces = SplitString(name, "/");
  // The last piece is the setting's own name and is dropped; a name of one piece is kept, and so
  // it becomes its own group.
  if (pieces.size() > 1) pieces.pop_back();
  for (size_t i = 1; i < pieces.size(); ++i) {
    // Each piece is prefixed with the one before it: ["oru","net","X"] becomes
    // ["oru","oru/net","oru/net/X"].
    pieces[i] = pieces[i - 1] + "/" + pieces[i];
  }
  return pieces;
}

}  // namespace

SettingManager* SettingManager::GetInstance() {
  return GetOrCreateSingleton<SettingManager>(
      &manager, "SettingManager*", [] { return new SettingManager; });
}

SettingManager::SettingManager() : data_(new SettingData) {}

void SettingManager::RegisterSetting(SettingBase* setting) {
  SettingData* data = data_.get();
  std::vector<std::string> groups = GroupsOf(setting->name());
  {
    std::lock_guard<std::mutex> lock(data->mutex_);
    if (data->settings_.count(setting->name()) != 0) {
      UnregisterLocked(data, setting);
    }
    for (const std::string& group : groups) {
      data->groups_[group].settings.insert(setting);
    }
    // A later setting with a name already in use takes the name over; the earlier one stays in its
    // groups until it is unregistered.
    data->settings_[setting->name()] = setting;
    data->setting_groups_[setting->name()] = groups;
    // The listener holds the raw SettingData pointer, which the setting's own data_ reference
    // keeps alive.
    setting->RegisterListener(
        kManagerListenerKey,
        [data](SettingBase* changed) { NotifyGroupListeners(data, changed); });
    // The setting's reference keeps the data alive for its unregistration,
    // also after the manager is gone.
    setting->data_ = data_;
  }
}

void SettingManager::UnregisterSetting(SettingBase* setting) {
  SharedPtr<SettingData> data = setting->data_;
  // A setting whose data_ was never set belongs to no registry; the local copy keeps the data
  // alive while the lock is held.
  if (!data) return;
  std::lock_guard<std::mutex> lock(data->mutex_);
  UnregisterLocked(data.get(), setting);
}

void SettingManager::UnregisterLocked(SettingData* data, SettingBase* setting) {
  auto entry = data->settings_.find(setting->name());
  auto groups = data->setting_groups_.find(setting->name());
  if (groups != data->setting_groups_.end()) {
    // Group sets never keep a setting that is going away, even when its
    // name now belongs to another setting.
    for (const std::string& group : groups->second) {
      auto record = data->groups_.find(group);
      if (record != data->groups_.end()) record->second.settings.erase(setting);
    }
  }
  // The name entry is erased only while it still points at this setting, so unregistering a
  // setting that was replaced leaves its successor findable.
  if (entry != data->settings_.end() && entry->second == setting) {
    data->settings_.erase(entry);
  }
  setting->UnregisterListener(kManagerListenerKey);
}

void SettingManager::NotifyGroupListeners(SettingData* data,
                                          SettingBase* setting) {
  // Not locked, as the settings' own listeners are not.
  auto groups = data->setting_groups_.find(setting->name());
  if (groups == data->setting_groups_.end()) return;
  for (const std::string& group : groups->second) {
    auto record = data->groups_.find(group);
    if (record != data->groups_.end()) {
      CallListeners(record->second.listeners, setting);
    }
  }
}

void SettingManager::RegisterGroupListener(
    const std::string& group, const std::string& key,
    std::function<void(SettingBase*)> callback) {
  std::lock_guard<std::mutex> lock(data_->mutex_);
  // The same key replaces an earlier listener of that group; the group record is created even
  // before any setting belongs to it.
  data_->groups_[group].listeners[key] =
      SettingListener{std::move(callback), true};
}

SettingBase* SettingManager::FindSetting(const std::string& name) {
  std::lock_guard<std::mutex> lock(data_->mutex_);
  auto entry = data_->settings_.find(name);
  return entry == data_->settings_.end() ? nullptr : entry->second;
}

std::vector<SettingBase*> SettingManager::GetGroupSettings(
    const std::string& group) {
  std::lock_guard<std::mutex> lock(data_->mutex_);
  auto record = data_->groups_.find(group);
  if (record == data_->groups_.end()) return {};
  // Returns a copy, so the caller can keep it after the lock is released.
  return std::vector<SettingBase*>(record->second.settings.begin(),
                                   record->second.settings.end());
}

std::vector<std::string> SettingManager::GetSettingGroups(
    const std::string& name) {
  std::lock_guard<std::mutex> lock(data_->mutex_);
  auto groups = data_->setting_groups_.find(name);
  if (groups == data_->setting_groups_.end()) return {};
  return groups->second;
}

SettingBase::SettingBase(const std::string& name, const std::string& doc)
    : name_(name), doc_(doc) {
  SettingManager::GetInstance()->RegisterSetting(this);
}

SettingBase::~SettingBase() { SettingManager::UnregisterSetting(this); }

void SettingBase::RegisterListener(const std::string& key,
                                   std::function<void(SettingBase*)> callback) {
  listeners_[key] = SettingListener{std::move(callback), true};
}

void SettingBase::UnregisterListener(const std::string& key) {
  listeners_.erase(key);
}

void SettingBase::NotifyListeners() { CallListeners(listeners_, this); }

bool SettingBase::HasListener(const std::string& key) const {
  return listeners_.count(key) != 0;
}

template <>
Setting<bool>::Setting(const std::string& name, bool initial,
                       const std::string& doc)
    : SettingBase(name, doc), value_(initial) {
  type_ = "bool";
}

template <>
std::string Setting<bool>::ToString() const {
  return value_ ? "true" : "false";
}

template <>
bool Setting<bool>::FromString(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  in >> word;
  // Only the first whitespace-separated word counts: "true junk" sets true, "TRUE" and "1" are
  // rejected, and empty text fails the read.
  if (in.fail()) return false;
  if (word == "true") {
    value_ = true;
  } else if (word == "false") {
    value_ = false;
  } else {
    return false;
  }
  // Listeners run on every successful parse, even when the value did not change.
  NotifyListeners();
  return true;
}

template <>
Setting<double>::Setting(const std::string& name, double initial,
                         const std::string& doc)
    : SettingBase(name, doc), value_(initial) {}

template <>
std::string Setting<double>::ToString() const {
  std::ostringstream out;
  // Twelve significant digits: 1.0/3 prints as 0.333333333333 and 0.1 as 0.1.
  out.precision(12);
  out << value_;
  return out.str();
}

template <>
bool Setting<double>::FromString(const std::string& text) {
  std::istringstream in(text);
  double parsed = 0;
  in >> parsed;
  // A leading number is enough, so "1.5abc" stores 1.5; "abc" or empty text fails and leaves the
  // value unchanged.
  if (in.fail() || in.bad()) return false;
  value_ = parsed;
  NotifyListeners();
  return true;
}

}  // namespace oru::base
