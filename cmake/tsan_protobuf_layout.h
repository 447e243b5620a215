// Force-included into every C++ file of a ThreadSanitizer build.
//
// protobuf 3.21's MapFieldBase gains two members when __SANITIZE_THREAD__
// is defined, but Debian's libprotobuf is built without ThreadSanitizer.
// Code compiled with it would lay out every message with a map differently
// from the library's own reflection and text-format code. Defining the
// class here once, as the library sees it, keeps one layout everywhere (it
// only gives up protobuf's own map race checks).
#ifndef KS_CMAKE_TSAN_PROTOBUF_LAYOUT_H_
#define KS_CMAKE_TSAN_PROTOBUF_LAYOUT_H_

#ifdef __cplusplus
#pragma push_macro("__SANITIZE_THREAD__")
#undef __SANITIZE_THREAD__
#include <google/protobuf/map_field.h>
#pragma pop_macro("__SANITIZE_THREAD__")
#endif

#endif  // KS_CMAKE_TSAN_PROTOBUF_LAYOUT_H_
