# Build helpers shared by every folder.

# ks_proto_library(NAME <target> PROTOS <file.proto>... [DEPS <proto target>...])
#
# Compiles schema files (paths relative to the current folder) with protoc,
# using the repository root as the only import root, so a file's descriptor
# name is its path from the root. Generated files land under the build tree
# at the same relative path.
#
# Generated code registers descriptors and extensions from static
# initializers that nothing may reference, so the objects must reach every
# executable whole: the code is compiled into <target>_objs and <target> is an
# interface target that links it with WHOLE_ARCHIVE, which also holds for
# executables that get the schema only transitively.
function(ks_proto_library)
  cmake_parse_arguments(ARG "" "NAME" "PROTOS;DEPS" ${ARGN})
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
  # Generated code is not ours to keep warning-clean.
  target_compile_options(${ARG_NAME}_objs PRIVATE -w)
  target_include_directories(${ARG_NAME}_objs SYSTEM PUBLIC ${CMAKE_BINARY_DIR})
  target_link_libraries(${ARG_NAME}_objs PUBLIC protobuf::libprotobuf ${ARG_DEPS})
  # Headers of imported schemas must exist before this library compiles.
  foreach(dep IN LISTS ARG_DEPS)
    if(TARGET ${dep}_objs)
      add_dependencies(${ARG_NAME}_objs ${dep}_objs)
    endif()
  endforeach()

  add_library(${ARG_NAME} INTERFACE)
  target_link_libraries(${ARG_NAME} INTERFACE
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,${ARG_NAME}_objs>")
endfunction()

# ks_test(NAME <name> SRCS <file>... [DEPS <target>...])
# A GoogleTest executable registered with CTest.
function(ks_test)
  if(NOT KS_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME" "SRCS;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SRCS})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 600)
endfunction()

# ks_benchmark(NAME <name> SRCS <file>... [DEPS <target>...])
# A Google Benchmark executable; built with the tests, never run by CTest.
function(ks_benchmark)
  if(NOT KS_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME" "SRCS;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SRCS})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
