// What code written for Windows gets from <windows.h> and the shell and
// process headers beside it: include this in its place.
#ifndef PLATFORM_WIN32_WINDOWS_H_
#define PLATFORM_WIN32_WINDOWS_H_

#include "platform/win32/entry.h"
#include "platform/win32/handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/pipe.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell.h"
#include "platform/win32/synch.h"
#include "platform/win32/tls.h"
#include "platform/win32/win_types.h"
#include "platform/win32/window.h"

#endif  // PLATFORM_WIN32_WINDOWS_H_
