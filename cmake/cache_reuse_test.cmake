# Two copies of the sources in two folders of different depth, the sanitizer
# configuration of scripts/test in each, one private ccache: the second
# copy's build of the logging library finds every compile in the cache,
# and its objects name their sources by their path in the repository, with
# nothing of either copy's folder in them. A third copy whose source root
# reads otherwise in file names and __FILE__ finds none of those compiles:
# its objects name the sources in the new form.
#
# cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch> -DGENERATOR=<name>
#       -P cache_reuse_test.cmake
cmake_minimum_required(VERSION 3.25)

find_program(CCACHE ccache)
if(NOT CCACHE)
  message(STATUS "ccache not found: skipped")
  return()
endif()

file(REMOVE_RECURSE ${WORK_DIR})
set(cache ${WORK_DIR}/cache)
# The caller's own cache settings stay out of it.
set(env ${CMAKE_COMMAND} -E env --unset=CCACHE_DISABLE --unset=CCACHE_RECACHE
  --unset=CCACHE_READONLY --unset=CCACHE_CONFIGPATH CCACHE_DIR=${cache})

# A copy of what a fresh clone holds: everything but build output and the
# repository's own data.
function(copy_sources dest)
  file(GLOB entries RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*
       ${SOURCE_DIR}/.clang-format)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^(build.*|run|\\.git|compile_commands\\.json)$")
      continue()
    endif()
    file(COPY ${SOURCE_DIR}/${entry} DESTINATION ${dest})
  endforeach()
endfunction()

# Configures and builds the logging library in `source`; fails the test on
# any error.
function(build source)
  execute_process(
    COMMAND ${env} ${CMAKE_COMMAND} -S ${source} -B ${source}/build/asan
      -G ${GENERATOR} -DCMAKE_BUILD_TYPE=RelWithDebInfo
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
      -DSANITIZE=address,undefined -DKS_DIRS=base/log
      -DKS_BUILD_BENCHMARKS=OFF
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configure of ${source} failed:\n${output}")
  endif()
  execute_process(
    COMMAND ${env} ${CMAKE_COMMAND} --build ${source}/build/asan
      --target klog
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "build in ${source} failed:\n${output}")
  endif()
endfunction()

function(stat name out)
  execute_process(COMMAND ${env} ${CCACHE} --print-stats
    OUTPUT_VARIABLE stats RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ccache --print-stats failed")
  endif()
  if(NOT stats MATCHES "(^|\n)${name}\t([0-9]+)")
    message(FATAL_ERROR "no ${name} in ccache's statistics:\n${stats}")
  endif()
  set(${out} ${CMAKE_MATCH_2} PARENT_SCOPE)
endfunction()

set(one ${WORK_DIR}/one/src)
set(two ${WORK_DIR}/second/copy/src)
copy_sources(${one})
copy_sources(${two})

build(${one})
execute_process(COMMAND ${env} ${CCACHE} --zero-stats OUTPUT_QUIET)
build(${two})
stat(cache_miss misses)
stat(direct_cache_hit direct)
stat(preprocessed_cache_hit preprocessed)
math(EXPR hits "${direct} + ${preprocessed}")
if(NOT misses EQUAL 0 OR hits EQUAL 0)
  message(FATAL_ERROR
    "the second copy's compiles: ${hits} hits, ${misses} misses")
endif()
message(STATUS "the second copy's compiles: ${hits} hits, no miss")

# __FILE__ in log lines, which the log's per-site bound also keys on, reads
# from the repository's root, and no object names either copy's folder:
# what one copy compiled is right for the other. (The undefined-behaviour
# sanitizer's own messages name a file from the build folder,
# "../../base/log/log.cc", in every copy alike.)
set(log_object ${two}/build/asan/base/log/CMakeFiles/klog.dir/log.cc.o)
file(STRINGS ${log_object} names REGEX "^base/log/log\\.cc$")
if(NOT names)
  message(FATAL_ERROR "${log_object} never names base/log/log.cc")
endif()
file(GLOB_RECURSE objects ${two}/build/asan/base/log/*.o)
foreach(object IN LISTS objects)
  file(STRINGS ${object} outside REGEX "${WORK_DIR}")
  if(outside)
    message(FATAL_ERROR "${object} names a copy's folder: ${outside}")
  endif()
endforeach()

# A third copy whose root CMakeLists.txt maps the source root to
# "kestrune/" instead of nothing, as a commit would change it: ccache leaves
# the map options out of its hash, so unless the build tells it otherwise it
# would serve the objects above, which name the old form.
set(changed ${WORK_DIR}/changed/src)
copy_sources(${changed})
file(READ ${changed}/CMakeLists.txt lists)
string(REGEX REPLACE "(-prefix-map=[^=\n]*/=)\\)" "\\1kestrune/)"
  changed_lists "${lists}")
if(changed_lists STREQUAL lists)
  message(FATAL_ERROR
    "no map of the source root (-f...-prefix-map=<root>/=) in CMakeLists.txt")
endif()
file(WRITE ${changed}/CMakeLists.txt "${changed_lists}")
execute_process(COMMAND ${env} ${CCACHE} --zero-stats OUTPUT_QUIET)
build(${changed})
stat(cache_miss changed_misses)
stat(direct_cache_hit direct)
stat(preprocessed_cache_hit preprocessed)
math(EXPR changed_hits "${direct} + ${preprocessed}")
if(NOT changed_hits EQUAL 0 OR NOT changed_misses EQUAL hits)
  message(FATAL_ERROR "the changed copy's compiles: ${changed_hits} hits, "
    "${changed_misses} misses; ${hits} compiles to miss")
endif()
message(STATUS "the changed copy's compiles: ${changed_misses} misses, no hit")
set(log_object ${changed}/build/asan/base/log/CMakeFiles/klog.dir/log.cc.o)
file(STRINGS ${log_object} new_names REGEX "^kestrune/base/log/log\\.cc$")
file(STRINGS ${log_object} old_names REGEX "^base/log/log\\.cc$")
if(NOT new_names)
  message(FATAL_ERROR "${log_object} never names kestrune/base/log/log.cc")
endif()
if(old_names)
  message(FATAL_ERROR "${log_object} names base/log/log.cc in the old form")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
