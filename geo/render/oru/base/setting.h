// Named run-time settings of the oru base layer.
//
// A SettingBase has a full path name ("/oru/net/AbstractNetworkManager/
// log_requests"), documentation, and change listeners kept by key. The
// typed Setting<bool> and Setting<double> hold a value and convert it from
// and to text. Every setting registers itself with the process-wide
// SettingManager from the end of its constructor to the start of its
// destructor, under its name and under each group of its path ("oru",
// "oru/net", "oru/net/AbstractNetworkManager").
//
// Threads: registration and unregistration are serialized by the
// registry's mutex and may happen on any thread. A setting's value, its
// FromString and its listeners are not synchronized: the owner changes and
// reads a setting from its own threads, and nothing changes one while
// others read it.
#ifndef GEO_RENDER_ORU_BASE_SETTING_H_
#define GEO_RENDER_ORU_BASE_SETTING_H_

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/btree_map.h"
#include "geo/render/oru/base/shareable.h"

namespace oru::base {

class SettingBase;

// A callable told of a setting's change, and whether it is enabled.
struct SettingListener {
  std::function<void(SettingBase*)> callback;
  bool enabled = true;
};

class SettingManager {
 public:
  // The registry; owned jointly by the manager and every registered setting,
  // so that settings destroyed after the manager can still unregister.
  class SettingData : public Shareable {
   public:
    struct Group {
      std::set<SettingBase*> settings;
      std::map<std::string, SettingListener> listeners;
    };

   private:
    friend class SettingManager;

    std::mutex mutex_;
    absl::btree_map<std::string, SettingBase*> settings_
        ABSL_GUARDED_BY(mutex_);
    std::map<std::string, std::vector<std::string>> setting_groups_
        ABSL_GUARDED_BY(mutex_);
    std::map<std::string, Group> groups_ ABSL_GUARDED_BY(mutex_);
  };

  // The process-wide manager, created on first use, deleted at exit.
  static SettingManager* GetInstance();

  SettingManager();
  SettingManager(const SettingManager&) = delete;
  SettingManager& operator=(const SettingManager&) = delete;

  void RegisterSetting(SettingBase* setting);
  static void UnregisterSetting(SettingBase* setting);
  // Calls the listeners of every group of `setting`; installed on every
  // setting under the key "SettingManager".
  static void NotifyGroupListeners(SettingData* data, SettingBase* setting);

  // Adds or replaces a listener that hears of changes to every setting in
  // `group`.
  void RegisterGroupListener(const std::string& group, const std::string& key,
                             std::function<void(SettingBase*)> callback);

  // Lookups, each a snapshot taken under the registry's mutex.
  SettingBase* FindSetting(const std::string& name);
  std::vector<SettingBase*> GetGroupSettings(const std::string& group);
  std::vector<std::string> GetSettingGroups(const std::string& name);

 private:
  // Unregistration steps on `data` with its mutex held.
  static void UnregisterLocked(SettingData* data, SettingBase* setting)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(data->mutex_);

  SharedPtr<SettingData> data_;
};

class SettingBase {
 public:
  // Registers the setting.
  SettingBase(const std::string& name, const std::string& doc);
  SettingBase(const SettingBase&) = delete;
  SettingBase& operator=(const SettingBase&) = delete;

  // The value as text.
  virtual std::string ToString() const = 0;
  // Parses `text` into the value and notifies the listeners; false, with
  // the value unchanged and nobody notified, when the text does not parse.
  virtual bool FromString(const std::string& text) = 0;
  // Unregisters the setting.
  virtual ~SettingBase();

  // Stores `callback` under `key`, enabled, replacing any listener there.
  void RegisterListener(const std::string& key,
                        std::function<void(SettingBase*)> callback);
  void UnregisterListener(const std::string& key);
  // Calls every enabled listener in key order.
  void NotifyListeners();
  bool HasListener(const std::string& key) const;

  const std::string& name() const { return name_; }
  const std::string& doc() const { return doc_; }
  const std::string& type() const { return type_; }

 protected:
  std::string type_;

 private:
  friend class SettingManager;

  std::string name_;
  std::string doc_;
  std::map<std::string, SettingListener> listeners_;
  SharedPtr<SettingManager::SettingData> data_;
};

// Instances exist for bool (type "bool") and double (type left empty).
template <typename T>
class Setting : public SettingBase {
 public:
  Setting(const std::string& name, T initial, const std::string& doc = "");

  // bool: "true" or "false". double: like "%.12g".
  std::string ToString() const override;
  // bool: the first word of the text, exactly "true" or "false". double: a
  // number at the start of the text (after white space); what follows is
  // ignored.
  bool FromString(const std::string& text) override;

  const T& value() const { return value_; }

 private:
  T value_;
};

template <>
Setting<bool>::Setting(const std::string& name, bool initial,
                       const std::string& doc);
template <>
std::string Setting<bool>::ToString() const;
template <>
bool Setting<bool>::FromString(const std::string& text);
template <>
Setting<double>::Setting(const std::string& name, double initial,
                         const std::string& doc);
template <>
std::string Setting<double>::ToString() const;
template <>
bool Setting<double>::FromString(const std::string& text);

}  // namespace oru::base

#endif  // GEO_RENDER_ORU_BASE_SETTING_H_
