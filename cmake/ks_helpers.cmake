# Build helpers shared by every folder. Each folder's CMakeLists.txt uses only
# these: ks_library, ks_proto_library, ks_executable, ks_test and
# ks_benchmark.
#
# Dependencies are checked after every folder is added (ks_check_deps, called
# by the root list), so folders may be added in any order and a dependency on
# a target that exists nowhere fails the configure step with its name.

# Compile options of our own code: sanitizers apply here only, so generated
# schema code can be built without them (see ks_proto_library).
set(KS_OWN_COMPILE_OPTIONS -Wall -Wextra -Wno-unused-parameter)
if(SANITIZE)
  list(APPEND KS_OWN_COMPILE_OPTIONS
       -fsanitize=${SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
endif()

# Compile options of generated schema code. The shipped client serializes
# and parses every pipe frame, page message and upload through it, so a
# build that optimizes optimizes it too. Sanitizer builds exist to test our
# code: there it is large, not ours to check, and compiles fastest at -O0
# without debug information (later options win over the build type's).
set(KS_PROTO_COMPILE_OPTIONS -w)
if(SANITIZE)
  list(APPEND KS_PROTO_COMPILE_OPTIONS -O0 -g0)
endif()

# True when the current folder was asked for: KS_DIRS is empty, or names this
# folder or one above it.
function(_ks_folder_selected out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT KS_DIRS)
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  foreach(dir IN LISTS KS_DIRS)
    string(REGEX REPLACE "/+$" "" dir "${dir}")
    if(rel STREQUAL dir OR rel MATCHES "^${dir}/")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Records that <target> depends on <deps> for the check at the end of the
# configure step. Imported targets (with "::") and plain library flags are
# found by find_package, not by us.
function(_ks_record_deps target)
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "::" OR dep MATCHES "^-" OR dep MATCHES "^\\$<"
       OR IS_ABSOLUTE "${dep}")
      continue()
    endif()
    set_property(GLOBAL APPEND PROPERTY KS_RECORDED_DEPS "${target}|${dep}")
  endforeach()
endfunction()

# Fails the configure step naming every dependency that no folder defines.
function(ks_check_deps)
  get_property(pairs GLOBAL PROPERTY KS_RECORDED_DEPS)
  set(missing)
  foreach(pair IN LISTS pairs)
    string(REPLACE "|" ";" parts "${pair}")
    list(GET parts 0 target)
    list(GET parts 1 dep)
    if(NOT TARGET ${dep})
      list(APPEND missing "${target} needs ${dep}")
    endif()
  endforeach()
  if(missing)
    list(REMOVE_DUPLICATES missing)
    list(JOIN missing "\n  " text)
    message(FATAL_ERROR "Targets depend on targets that no folder defines:\n  ${text}")
  endif()
endfunction()

# ks_library(NAME <target> [SRCS <file>...] [DEPS <target>...]
#            [PRIVATE_DEPS <target>...] [WHOLE] [TESTONLY])
#
# A static library of our own code. DEPS are part of its interface (their
# headers appear in ours); PRIVATE_DEPS are used only inside it. Without SRCS
# the library is header-only.
#
# WHOLE: the objects register themselves from static initializers that
# nothing references (flags, error spaces, descriptors), so every executable
# that links <target>, also transitively, gets all of them. The code is built
# into <target>_objs and <target> links it with WHOLE_ARCHIVE.
#
# TESTONLY: helpers for tests and benchmarks, defined only when either is
# built. Without the tests they are built only for the benchmarks that link
# them.
function(ks_library)
  cmake_parse_arguments(ARG "WHOLE;TESTONLY" "NAME" "SRCS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_TESTONLY AND NOT KS_BUILD_TESTS AND NOT KS_BUILD_BENCHMARKS)
    return()
  endif()
  _ks_folder_selected(selected)
  _ks_record_deps(${ARG_NAME} ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  if(NOT ARG_SRCS)
    add_library(${ARG_NAME} INTERFACE)
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS})
    return()
  endif()
  if(ARG_WHOLE)
    set(objs ${ARG_NAME}_objs)
  else()
    set(objs ${ARG_NAME})
  endif()
  add_library(${objs} STATIC ${ARG_SRCS})
  target_compile_options(${objs} PRIVATE ${KS_OWN_COMPILE_OPTIONS})
  target_link_libraries(${objs} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(NOT selected OR (ARG_TESTONLY AND NOT KS_BUILD_TESTS))
    set_target_properties(${objs} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  if(ARG_WHOLE)
    add_library(${ARG_NAME} INTERFACE)
    target_link_libraries(${ARG_NAME} INTERFACE
      "$<LINK_LIBRARY:WHOLE_ARCHIVE,${objs}>")
  endif()
endfunction()

# ks_proto_library(NAME <target> PROTOS <file.proto>... [DEPS <proto target>...]
#                  [TESTONLY])
#
# Compiles schema files (paths relative to the current folder) with protoc,
# using the repository root as the only import root, so a file's descriptor
# name is its path from the root. Generated files land under the build tree
# at the same relative path.
#
# Generated code registers descriptors and extensions from static
# initializers, so the library is linked whole (as ks_library's WHOLE).
# It is compiled without sanitizers and with KS_PROTO_COMPILE_OPTIONS: the
# build type's optimization, except in sanitizer builds (-O0 -g0).
# TESTONLY: as for ks_library.
function(ks_proto_library)
  cmake_parse_arguments(ARG "TESTONLY" "NAME" "PROTOS;DEPS" ${ARGN})
  if(ARG_TESTONLY AND NOT KS_BUILD_TESTS AND NOT KS_BUILD_BENCHMARKS)
    return()
  endif()
  _ks_folder_selected(selected)
  _ks_record_deps(${ARG_NAME} ${ARG_DEPS})
  set(srcs)
  set(hdrs)
  file(RELATIVE_PATH rel_dir ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(proto IN LISTS ARG_PROTOS)
    get_filename_component(stem ${proto} NAME_WE)
    get_filename_component(sub ${proto} DIRECTORY)
    if(sub)
      set(out_dir ${CMAKE_BINARY_DIR}/${rel_dir}/${sub})
      set(rel_proto ${rel_dir}/${sub}/${stem}.proto)
    else()
      set(out_dir ${CMAKE_BINARY_DIR}/${rel_dir})
      set(rel_proto ${rel_dir}/${stem}.proto)
    endif()
    set(cc ${out_dir}/${stem}.pb.cc)
    set(h ${out_dir}/${stem}.pb.h)
    add_custom_command(
      OUTPUT ${cc} ${h}
      COMMAND protobuf::protoc
              --proto_path=${CMAKE_SOURCE_DIR}
              --cpp_out=${CMAKE_BINARY_DIR}
              --fatal_warnings
              ${rel_proto}
      DEPENDS ${CMAKE_SOURCE_DIR}/${rel_proto} protobuf::protoc
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      COMMENT "protoc ${rel_proto}"
      VERBATIM)
    list(APPEND srcs ${cc})
    list(APPEND hdrs ${h})
  endforeach()

  add_library(${ARG_NAME}_objs STATIC ${srcs} ${hdrs})
  target_compile_options(${ARG_NAME}_objs PRIVATE ${KS_PROTO_COMPILE_OPTIONS})
  target_include_directories(${ARG_NAME}_objs SYSTEM PUBLIC ${CMAKE_BINARY_DIR})
  target_link_libraries(${ARG_NAME}_objs PUBLIC protobuf::libprotobuf ${ARG_DEPS})
  if(NOT selected OR (ARG_TESTONLY AND NOT KS_BUILD_TESTS))
    set_target_properties(${ARG_NAME}_objs PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  # Headers of imported schemas must exist before this library compiles.
  foreach(dep IN LISTS ARG_DEPS)
    add_dependencies(${ARG_NAME}_objs ${dep}_objs)
  endforeach()

  add_library(${ARG_NAME} INTERFACE)
  target_link_libraries(${ARG_NAME} INTERFACE
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,${ARG_NAME}_objs>")
endfunction()

# Makes the target <label>_tests build <executable>, so a run of one label
# (scripts/tsan runs "threads") builds only the programs it runs.
function(_ks_label_target label executable)
  if(NOT TARGET ${label}_tests)
    add_custom_target(${label}_tests)
  endif()
  add_dependencies(${label}_tests ${executable})
endfunction()

# ks_test(SRCS <file>... [DEPS <target>...] [LABELS <label>...])
#
# One GoogleTest executable per *_test.cc in SRCS, named after the file; the
# other files in SRCS are support code compiled into each. CTest lists every
# test case on its own (discovered when the tests run, so building stays
# cheap). Threaded stress tests carry the label "threads", which is what
# scripts/tsan runs; the target <label>_tests builds the programs of a label.
# Tests of folders outside KS_DIRS are not built.
function(ks_test)
  if(NOT KS_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SRCS;DEPS;LABELS" ${ARGN})
  _ks_folder_selected(selected)
  if(NOT selected)
    return()
  endif()
  set(tests ${ARG_SRCS})
  list(FILTER tests INCLUDE REGEX "_test\\.cc$")
  set(support ${ARG_SRCS})
  list(FILTER support EXCLUDE REGEX "_test\\.cc$")
  if(NOT tests)
    message(FATAL_ERROR "ks_test in ${CMAKE_CURRENT_SOURCE_DIR}: no *_test.cc in SRCS")
  endif()
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    _ks_record_deps(${name} ${ARG_DEPS})
    add_executable(${name} ${src} ${support})
    target_compile_options(${name} PRIVATE ${KS_OWN_COMPILE_OPTIONS})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
    # Listing a program's tests takes a fraction of a second under
    # sanitizers; busy cores have stretched it past CMake's default limit of
    # 5 s, which fails the whole run. Only a hang takes the limit here.
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 240
      PROPERTIES TIMEOUT 600 LABELS "${ARG_LABELS}")
    foreach(label IN LISTS ARG_LABELS)
      _ks_label_target(${label} ${name})
    endforeach()
  endforeach()
endfunction()

# ks_benchmark(NAME <name> SRCS <file>... [DEPS <target>...])
# A Google Benchmark executable; built with the tests, never run by CTest.
function(ks_benchmark)
  if(NOT KS_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME" "SRCS;DEPS" ${ARGN})
  _ks_folder_selected(selected)
  if(NOT selected)
    return()
  endif()
  _ks_record_deps(${ARG_NAME} ${ARG_DEPS})
  add_executable(${ARG_NAME} ${ARG_SRCS})
  target_compile_options(${ARG_NAME} PRIVATE ${KS_OWN_COMPILE_OPTIONS})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# ks_executable(NAME <name> SRCS <file>... [DEPS <target>...] [TESTONLY])
# A program. TESTONLY programs (stand-ins that tests start) exist only when
# tests are built, and only for selected folders; the others are built by
# default when their folder is selected and on demand otherwise.
function(ks_executable)
  cmake_parse_arguments(ARG "TESTONLY" "NAME" "SRCS;DEPS" ${ARGN})
  _ks_folder_selected(selected)
  if(ARG_TESTONLY AND (NOT KS_BUILD_TESTS OR NOT selected))
    return()
  endif()
  _ks_record_deps(${ARG_NAME} ${ARG_DEPS})
  add_executable(${ARG_NAME} ${ARG_SRCS})
  target_compile_options(${ARG_NAME} PRIVATE ${KS_OWN_COMPILE_OPTIONS})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
  if(NOT selected)
    set_target_properties(${ARG_NAME} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()
