# Compiler warnings and the sanitizer build, applied through one interface target.
add_library(kite_build_flags INTERFACE)
target_compile_options(kite_build_flags INTERFACE
  -Wall -Wextra -Wformat=2 -Wno-unused-parameter)
target_compile_definitions(kite_build_flags INTERFACE
  $<$<CONFIG:Debug>:KITE_DEBUG=1>)

# The test builds (scripts/test.sh) turn every warning into an error, so that the tree stays
# warning-free under both compilers; the player's build (scripts/play.sh) leaves it off, so that
# a newer compiler's new warning does not stop the game from building.
option(KITE_WERROR "Treat compiler warnings as errors" OFF)
if(KITE_WERROR)
  target_compile_options(kite_build_flags INTERFACE -Werror)
endif()

if(KITE_SANITIZE)
  set(KITE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${KITE_SANITIZER_FLAGS})
  add_link_options(${KITE_SANITIZER_FLAGS})
endif()

# Clang's sanitizer builds (this one and the fuzz build) skip the few checks that
# cmake/ubsan_ignorelist.txt names, each a fault of a system library's header.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (KITE_SANITIZE OR KITE_FUZZ))
  add_compile_options(-fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/cmake/ubsan_ignorelist.txt)
endif()

if(KITE_TSAN)
  set(KITE_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${KITE_TSAN_FLAGS})
  add_link_options(${KITE_TSAN_FLAGS})
endif()

# kite_program(<target>): what every executable of the project gets (the sanitizer defaults).
function(kite_program target)
  if(KITE_SANITIZE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
    # Code that would give defaults of its own leaves them to that file.
    target_compile_definitions(${target} PRIVATE KITE_SANITIZER_DEFAULTS=1)
  endif()
endfunction()
