# Fuzz targets (clang, libFuzzer, AddressSanitizer and UBSan) of the portable code that reads
# outside bytes or decides file operations. Each target replays its seed corpus as a test
# (label "fuzz"); scripts/fuzz.sh runs them for longer.
set(fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
target_compile_options(quillet_core PRIVATE ${fuzz_flags})
target_compile_options(setup_core PRIVATE ${fuzz_flags})

add_library(quillet_posix STATIC ${QUILLET_POSIX_SOURCES})
target_compile_options(quillet_posix PRIVATE ${fuzz_flags})
target_link_libraries(quillet_posix PUBLIC quillet_core)
target_link_libraries(quillet_core PUBLIC quillet_posix)

file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
foreach(source ${fuzz_sources})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE ${fuzz_flags})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE quillet_posix setup_core)
  set(seeds ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
  add_test(NAME fuzz_seeds_${name} COMMAND ${name} -runs=0 ${seeds})
  set_tests_properties(fuzz_seeds_${name} PROPERTIES LABELS fuzz TIMEOUT 120)
endforeach()
