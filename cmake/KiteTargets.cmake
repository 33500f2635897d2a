# kite_library(<target> [DIR <folder>] [DEPS <targets...>])
# One static library per source folder. Sources are the folder's own *.cpp files
# (not its subfolders), so a new class file needs no edit here.
function(kite_library target)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.c)
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC kite_build_flags ${ARG_DEPS})
endfunction()

# Test cases per ctest entry (see kite_test_folder).
set(KITE_TEST_SHARD_SIZE 40 CACHE STRING "Test cases a test program runs per ctest entry (about)")

# kite_test_folder(<name> <folder> LIBS <targets...> [LABEL <labels...>] [SHARDS <n>] [COST <seconds>])
# One test program per test folder, every *.cpp in it.
#
# ctest runs the program in shards, one process each: <name>.<i> runs every n-th test case
# (GoogleTest's GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX), so that a process start (GL context,
# sanitizer runtime, resources) serves about KITE_TEST_SHARD_SIZE cases and ctest -j still has
# enough entries to keep every core busy. n comes from the TEST macros in the sources unless
# SHARDS gives it: for a parameterised test (it counts once there), and for programs whose cases
# take seconds each, so that no shard runs much longer than a minute. A failing case is named in
# the shard's output; a crash, a sanitizer report or a leak found at exit fails the shard. One
# case alone: `<program> --gtest_filter=Suite.Case`; the whole program: `<program>`.
#
# COST: about how many seconds the whole program takes under the sanitizers on one core (the
# number of cases when not given). ctest starts the costliest entries first, so that the
# longest shards do not start last and leave the other cores idle; once a build has run its
# tests, ctest goes by the times it measured instead.
#
# Each label gets a target kite_tests_<label> that builds the programs carrying it, so that a
# build can compile just the programs of `ctest -L <label>`.
function(kite_test_folder name folder)
  cmake_parse_arguments(ARG "" "SHARDS;COST" "LABEL;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  kite_program(${name})
  # Where the build is a unity build: test sources share most of their headers and template code
  # (the test framework's above all), compiled once per 16 sources rather than per 8.
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 16)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kite_test_support GTest::gtest GTest::gmock)
  # Tests run from the repository root; TestMain makes them headless and points them at the
  # repository's resources unless the environment already says otherwise.
  target_compile_definitions(${name} PRIVATE KITE_TEST_RES_DIR="${PROJECT_SOURCE_DIR}/res")

  # An estimate is enough: it only spreads the cases over the shards.
  set(cases 0)
  foreach(source ${sources})
    file(STRINGS ${source} found REGEX "^[A-Z_]*TEST(_F|_P)?\\(")
    list(LENGTH found count)
    math(EXPR cases "${cases} + ${count}")
  endforeach()
  if(ARG_SHARDS)
    set(shards ${ARG_SHARDS})
  else()
    math(EXPR shards "(${cases} + ${KITE_TEST_SHARD_SIZE} - 1) / ${KITE_TEST_SHARD_SIZE}")
  endif()
  if(shards LESS 1)
    set(shards 1)
  endif()
  if(NOT ARG_COST)
    set(ARG_COST ${cases})
  endif()
  math(EXPR cost "(${ARG_COST} + ${shards} - 1) / ${shards}")
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${name}.${index} COMMAND ${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    set_tests_properties(${name}.${index} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}" COST ${cost})
    if(ARG_LABEL)
      set_tests_properties(${name}.${index} PROPERTIES LABELS "${ARG_LABEL}")
    endif()
  endforeach()

  foreach(label ${ARG_LABEL})
    if(NOT TARGET kite_tests_${label})
      add_custom_target(kite_tests_${label})
    endif()
    add_dependencies(kite_tests_${label} ${name})
  endforeach()
endfunction()
