/*
 * Adds the Windows-specific pieces to the base window manager, making its Win32 calls through the
 * injected Win32Api. SetWindowIcon loads the running executable's own icon resource at the
 * system's large-icon size and sends it as the big icon of the browser host's native window. The
 * other two methods read the current window's handle and the process id.
 */
#include "client/windows_os_window_manager.h"

#include <utility>

#include "platform/cef/cef_window.h"
#include "platform/win32/window.h"

namespace kestrune::desktop {
namespace {

constexpr int kAppIconResourceId = 1;

}  // namespace

WindowsOsWindowManager::WindowsOsWindowManager(
    std::unique_ptr<CefWrapper> cef_wrapper,
    std::unique_ptr<Win32Api> win32_api)
    : WindowManagerBase(std::move(cef_wrapper)),
      win32_api_(std::move(win32_api)) {}

void WindowsOsWindowManager::SetWindowIcon(CefRefPtr<CefBrowserHost> host) {
  if (!host) return;
  HWND window = host->GetWindowHandle();
  const int height = win32_api_->GetSystemMetrics(SM_CYICON);
  const int width = win32_api_->GetSystemMetrics(SM_CXICON);
  HMODULE module = win32_api_->GetModuleHandleW(nullptr);
  HANDLE icon =
      win32_api_->LoadImageW(module, MAKEINTRESOURCEW(kAppIconResourceId),
                             IMAGE_ICON, width, height, 0);
  if (icon) {
    win32_api_->SendMessageW(window, WM_SETICON, ICON_BIG,
                             reinterpret_cast<LPARAM>(icon));
  }
}

HWND WindowsOsWindowManager::GetWindowHandle() {
  CefRefPtr<CefWindow> window = CurrentWindow();
  // Null when CurrentWindow() returns no window.
  return window ? window->GetWindowHandle() : nullptr;
}

DWORD WindowsOsWindowManager::GetProcessId() {
  return win32_api_->GetCurrentProcessId();
}

}  // namespace kestrune::desktop
