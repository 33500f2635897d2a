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

# kite_test_folder(<name> <folder> LIBS <targets...> [LABEL <labels...>])
# One test program per test folder, every *.cpp in it; each test case is its own ctest entry.
# Each label gets a target kite_tests_<label> that builds the programs carrying it, so that a
# build can compile just the programs of `ctest -L <label>`.
function(kite_test_folder name folder)
  cmake_parse_arguments(ARG "" "" "LABEL;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  kite_program(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kite_test_support GTest::gtest GTest::gmock)
  # Tests run from the repository root; TestMain makes them headless and points them at the
  # repository's resources unless the environment already says otherwise.
  target_compile_definitions(${name} PRIVATE KITE_TEST_RES_DIR="${PROJECT_SOURCE_DIR}/res")

  set(props)
  if(ARG_LABEL)
    # Several labels go to ctest as one ("gl,plain"): the test discovery cannot pass a list on.
    # ctest -L takes a regular expression, so `-L plain` and `-L gl` both find it.
    string(REPLACE ";" "," labels "${ARG_LABEL}")
    set(props PROPERTIES LABELS "${labels}")
  endif()
  # Listing the tests starts the program once; a sanitizer build on a busy machine can take
  # longer than the default five seconds for that.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} ${props})

  foreach(label ${ARG_LABEL})
    if(NOT TARGET kite_tests_${label})
      add_custom_target(kite_tests_${label})
    endif()
    add_dependencies(kite_tests_${label} ${name})
  endforeach()
endfunction()
