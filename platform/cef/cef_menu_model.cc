/*
 * Keeps a context menu as an ordered vector of command-id and label pairs, with each separator
 * stored as an item with kCefMenuSeparatorId and an empty label.
 */
#include "platform/cef/cef_menu_model.h"

#include <algorithm>

// The constructor is private, so instances exist only as ref-counted objects made here.
CefRefPtr<CefMenuModel> CefMenuModel::Create() { return new CefMenuModel(); }

bool CefMenuModel::Clear() {
  items_.clear();
  return true;
}

bool CefMenuModel::AddSeparator() {
  items_.push_back({kCefMenuSeparatorId, CefString()});
  return true;
}

bool CefMenuModel::AddItem(int command_id, const CefString& label) {
  items_.push_back({command_id, label});
  return true;
}

// Only the first matching item goes, so with duplicate ids the later ones stay.
// Remove(kCefMenuSeparatorId) removes the first separator.
bool CefMenuModel::Remove(int command_id) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& item) {
    return item.command_id == command_id;
  });
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

// An index out of range gives -1, the same id a separator has.
int CefMenuModel::GetCommandIdAt(std::size_t index) const {
  return index < items_.size() ? items_[index].command_id : -1;
}

CefString CefMenuModel::GetLabelAt(std::size_t index) const {
  return index < items_.size() ? items_[index].label : CefString();
}
