# Native (Linux g++) build: the portable core with its tests and benchmarks.
option(QUILLET_SANITIZE "Build with AddressSanitizer and UBSan" ON)
option(QUILLET_BENCH "Build the benchmarks" OFF)

if(QUILLET_SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${sanitize_flags})
  add_link_options(${sanitize_flags})
  # Flags above apply to targets defined from here on; the core was defined before.
  target_compile_options(quillet_core PRIVATE ${sanitize_flags})
  target_compile_options(setup_core PRIVATE ${sanitize_flags})
endif()
target_compile_options(quillet_core PRIVATE -Wall -Wextra)
target_compile_options(setup_core PRIVATE -Wall -Wextra)

# Stand-ins for the few platform services the core reaches through hooks (the run log).
add_library(quillet_posix STATIC ${QUILLET_POSIX_SOURCES})
target_link_libraries(quillet_posix PUBLIC quillet_core)
# The core calls its hooks and the hooks call back into the core: a static-library cycle.
target_link_libraries(quillet_core PUBLIC quillet_posix)

find_package(GTest REQUIRED)
# Decoders nobody here wrote check our encoders: libpng for PNG, giflib for GIF.
find_package(PNG REQUIRED)
find_package(GIF REQUIRED)
file(GLOB core_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/core/*.cpp)
add_executable(core_tests ${core_tests})
target_link_libraries(core_tests PRIVATE quillet_posix setup_core GTest::gtest_main GTest::gmock PNG::PNG GIF::GIF)
include(GoogleTest)
gtest_discover_tests(core_tests DISCOVERY_TIMEOUT 60)

# Generated long-page captures over as many seeds as asked (scripts/stitch-corpus.sh).
add_executable(stitch_corpus_run ${CMAKE_SOURCE_DIR}/tests/corpus/stitch_corpus_run.cpp)
target_link_libraries(stitch_corpus_run PRIVATE quillet_posix)

if(QUILLET_BENCH)
  find_package(benchmark REQUIRED)
  file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  add_executable(quillet_bench ${bench_sources})
  target_link_libraries(quillet_bench PRIVATE quillet_posix benchmark::benchmark benchmark::benchmark_main
                        PNG::PNG GIF::GIF)
endif()
