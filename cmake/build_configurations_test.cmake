# Configures the source tree in the build configurations that matter and
# checks the compile commands each produces (run by CTest through
# cmake/CMakeLists.txt):
# - Release, and RelWithDebInfo without sanitizers, compile generated schema
#   code with the build type's optimization, as the shipped client runs it;
# - a sanitizer build compiles it at -O0 -g0 without sanitizers, and our own
#   code with them, optimized;
# - tests off and benchmarks on configures, with the benchmarks in it.
#
# cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch> -DGENERATOR=<name>
#       -P build_configurations_test.cmake
cmake_minimum_required(VERSION 3.25)

# Configures case `name` with the options after it; the compile commands of
# generated schema code go to <name>_proto, the others to <name>_own.
function(configure name)
  set(dir ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${dir})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir} -G ${GENERATOR} ${ARGN}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "${name}: configure failed (${ARGN}):\n${output}")
    set(${name}_ok FALSE PARENT_SCOPE)
    return()
  endif()
  file(STRINGS ${dir}/compile_commands.json commands REGEX "\"command\": ")
  set(proto)
  set(own)
  foreach(command IN LISTS commands)
    if(command MATCHES "\\.pb\\.cc\"")
      list(APPEND proto "${command}")
    else()
      list(APPEND own "${command}")
    endif()
  endforeach()
  set(${name}_ok TRUE PARENT_SCOPE)
  set(${name}_proto "${proto}" PARENT_SCOPE)
  set(${name}_own "${own}" PARENT_SCOPE)
endfunction()

# The optimization level a compile command ends with: the last -O wins.
function(effective_optimization command out)
  string(REGEX MATCHALL " -O[0-9sgz]?" levels "${command}")
  if(levels)
    list(GET levels -1 last)
    string(STRIP "${last}" last)
  else()
    set(last "-O0")
  endif()
  set(${out} "${last}" PARENT_SCOPE)
endfunction()

# Every command in `commands` ends at `level`; with `flag` set, each one
# holds (or, for "!flag", lacks) that flag too.
function(expect_all case what commands level)
  list(LENGTH commands count)
  if(count EQUAL 0)
    message(SEND_ERROR "${case}: no ${what} compile commands")
    return()
  endif()
  set(bad 0)
  foreach(command IN LISTS commands)
    effective_optimization("${command}" got)
    set(ok TRUE)
    if(NOT got STREQUAL level)
      set(ok FALSE)
    endif()
    foreach(flag IN LISTS ARGN)
      if(flag MATCHES "^!(.*)")
        string(FIND "${command}" " ${CMAKE_MATCH_1}" at)
        if(NOT at EQUAL -1)
          set(ok FALSE)
        endif()
      else()
        string(FIND "${command}" " ${flag}" at)
        if(at EQUAL -1)
          set(ok FALSE)
        endif()
      endif()
    endforeach()
    if(NOT ok)
      math(EXPR bad "${bad} + 1")
      if(bad EQUAL 1)
        message(SEND_ERROR
          "${case}: ${what} not at ${level} ${ARGN} (${got}):\n${command}")
      endif()
    endif()
  endforeach()
  if(bad GREATER 0)
    message(SEND_ERROR "${case}: ${bad} of ${count} ${what} commands are wrong")
  else()
    message(STATUS "${case}: ${count} ${what} commands at ${level} ${ARGN}")
  endif()
endfunction()

configure(release -DCMAKE_BUILD_TYPE=Release
  -DKS_BUILD_TESTS=OFF -DKS_BUILD_BENCHMARKS=ON)
if(release_ok)
  expect_all(release "schema code" "${release_proto}" -O3 "!-g")
  expect_all(release "own code" "${release_own}" -O3 "!-fsanitize")
  set(benchmarks "${release_own}")
  list(FILTER benchmarks INCLUDE REGEX "_benchmark\\.cc\"")
  list(LENGTH benchmarks count)
  if(count EQUAL 0)
    message(SEND_ERROR "release: no benchmark is compiled")
  else()
    message(STATUS "release: ${count} benchmark sources")
  endif()
endif()

configure(relwithdebinfo -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DKS_BUILD_TESTS=OFF -DKS_BUILD_BENCHMARKS=OFF)
if(relwithdebinfo_ok)
  expect_all(relwithdebinfo "schema code" "${relwithdebinfo_proto}" -O2 -g)
endif()

configure(sanitizers -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DSANITIZE=address,undefined)
if(sanitizers_ok)
  expect_all(sanitizers "schema code" "${sanitizers_proto}" -O0 -g0
    "!-fsanitize")
  expect_all(sanitizers "own code" "${sanitizers_own}" -O2
    -fsanitize=address,undefined)
endif()

file(REMOVE_RECURSE ${WORK_DIR})
