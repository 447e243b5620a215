// The items of a context menu. The runtime fills a default menu before
// CefContextMenuHandler::OnBeforeContextMenu; a menu left empty is not
// shown. UI thread only.
#ifndef PLATFORM_CEF_CEF_MENU_MODEL_H_
#define PLATFORM_CEF_CEF_MENU_MODEL_H_

#include <cstddef>
#include <vector>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_string.h"

enum cef_menu_id_t {
  MENU_ID_BACK = 100,
  MENU_ID_FORWARD = 101,
  MENU_ID_RELOAD = 102,
  MENU_ID_PRINT = 131,
  MENU_ID_VIEW_SOURCE = 132,
};

inline constexpr int kCefMenuSeparatorId = -1;

class CefMenuModel : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefMenuModel> Create();

  bool Clear();
  std::size_t GetCount() const { return items_.size(); }
  bool AddSeparator();
  bool AddItem(int command_id, const CefString& label);
  bool Remove(int command_id);
  // -1 and an empty label for an index out of range.
  int GetCommandIdAt(std::size_t index) const;
  CefString GetLabelAt(std::size_t index) const;

 private:
  CefMenuModel() = default;
  struct Item {
    int command_id;
    CefString label;
  };
  std::vector<Item> items_;

  IMPLEMENT_REFCOUNTING(CefMenuModel);
};

#endif  // PLATFORM_CEF_CEF_MENU_MODEL_H_
