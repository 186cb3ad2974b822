# MinGW build: Quillet.exe, its Windows-side tests and the end-to-end driver.
set(win_warnings -Wall -Wextra -Wno-cast-function-type -Wno-missing-field-initializers)
target_compile_options(quillet_core PRIVATE ${win_warnings})
add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
# No DLL beyond the system's: the C++ runtime, winpthread and zlib are linked in.
add_link_options(-static -static-libgcc -static-libstdc++)
# A release is stripped, and the linker drops every function and datum nothing calls.
string(APPEND CMAKE_C_FLAGS_RELEASE " -ffunction-sections -fdata-sections")
string(APPEND CMAKE_CXX_FLAGS_RELEASE " -ffunction-sections -fdata-sections")
string(APPEND CMAKE_EXE_LINKER_FLAGS_RELEASE " -s -Wl,--gc-sections")

set(win_system_libs gdiplus gdi32 user32 shell32 shlwapi ole32 oleaut32 uuid comctl32 comdlg32
    imm32 msimg32 advapi32 winhttp bcrypt d2d1 dwrite windowscodecs dwmapi)

add_library(quillet_win STATIC ${QUILLET_WIN_SOURCES})
target_link_libraries(quillet_win PUBLIC quillet_core ${win_system_libs})
# The core reaches platform hooks (the run log) that live in the Win32 layer.
target_link_libraries(quillet_core PUBLIC quillet_win)
target_compile_options(quillet_win PRIVATE ${win_warnings})

# The program icon is generated from our own drawing code, never committed as a binary.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(icon_file ${CMAKE_BINARY_DIR}/resources/quillet.ico)
add_custom_command(OUTPUT ${icon_file}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/resources/make_icon.py ${icon_file}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/make_icon.py
  COMMENT "Drawing the program icon")
add_custom_target(quillet_icon DEPENDS ${icon_file})
configure_file(${CMAKE_SOURCE_DIR}/resources/quillet.rc.in ${CMAKE_BINARY_DIR}/resources/quillet.rc @ONLY)

add_executable(Quillet WIN32 app/main.cpp ${CMAKE_BINARY_DIR}/resources/quillet.rc)
add_dependencies(Quillet quillet_icon)
set_source_files_properties(${CMAKE_BINARY_DIR}/resources/quillet.rc PROPERTIES OBJECT_DEPENDS ${icon_file})
target_link_libraries(Quillet PRIVATE quillet_win)
target_link_options(Quillet PRIVATE -municode)
target_compile_options(Quillet PRIVATE ${win_warnings})

# GoogleTest from Debian's sources, built with this toolchain.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

file(GLOB win_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*.cpp)
add_executable(win_tests ${win_tests})
target_link_libraries(win_tests PRIVATE quillet_win gtest_main gmock)
target_compile_options(win_tests PRIVATE ${win_warnings})
set(win_test_env "QUILLET_ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts")
gtest_add_tests(TARGET win_tests SOURCES ${win_tests} TEST_LIST win_test_list)
# A filter that matches nothing (a test left out of the build) must not pass.
set(no_test_ran "\\[==========\\] 0 tests from")
set_tests_properties(${win_test_list} PROPERTIES ENVIRONMENT "${win_test_env}" LABELS win
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" FAIL_REGULAR_EXPRESSION "${no_test_ran}")
include(${CMAKE_SOURCE_DIR}/tests/win/language_runs.cmake OPTIONAL)
include(${CMAKE_SOURCE_DIR}/tests/win/editor_fonts.cmake OPTIONAL)

# End-to-end: the driver and its scenarios start the real Quillet.exe as a user would.
file(GLOB e2e_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.cpp)
file(GLOB e2e_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*_test.cpp)
add_executable(e2e_tests ${e2e_sources})
target_link_libraries(e2e_tests PRIVATE gtest ${win_system_libs})
target_compile_options(e2e_tests PRIVATE ${win_warnings})
target_include_directories(e2e_tests PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(e2e_tests Quillet reveal_recorder)
gtest_add_tests(TARGET e2e_tests SOURCES ${e2e_tests} TEST_LIST e2e_test_list)
set_tests_properties(${e2e_test_list} PROPERTIES
  ENVIRONMENT "QUILLET_EXE=$<TARGET_FILE:Quillet>;QUILLET_ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts"
  LABELS e2e RUN_SERIAL ON TIMEOUT 120 FAIL_REGULAR_EXPRESSION "${no_test_ran}")
# The several-monitor scenarios need the harness's three-monitor layout (test.sh runs them in a
# harness of their own): label "multimon" instead of "e2e".
foreach(test_name ${e2e_test_list})
  if(test_name MATCHES "^MultiMonitor")
    set_tests_properties(${test_name} PROPERTIES LABELS multimon)
  endif()
endforeach()
# The soak drives rounds of everyday use and measures the program after each: a label of its
# own, run apart by the test command (short) and by scripts/soak.sh (long).
foreach(test_name ${e2e_test_list})
  if(test_name MATCHES "^Soak\\.")
    set_tests_properties(${test_name} PROPERTIES LABELS soak TIMEOUT 900)
  endif()
endforeach()
# The scenarios that draw every kind draw an emoji too: with the editor tests' colour emoji font
# installed in the prefix (as "Segoe UI Emoji" is on Windows), not the plain-text fallback.
foreach(test_name ${e2e_test_list})
  if(test_name MATCHES "^EveryKindDrawn" AND TEST EditorTestFonts.InstallColourEmojiFont)
    set_property(TEST ${test_name} APPEND PROPERTY FIXTURES_REQUIRED editor_emoji_font)
  endif()
endforeach()

# The recording scenario's GIF, decoded on this side by giflib and ImageMagick (a native test).
set(recorded_gif ${CMAKE_BINARY_DIR}/artifacts/gif_recording/recording.gif)
set(gif_recording_scenario
  GifRecording.F2PicksARegionRecordsItWithThePillAndTheFrameAndF2SavesAndRevealsTheFile)
add_test(NAME GifRecordingFile.DecodesWithGiflibAndImageMagick
  COMMAND ${CMAKE_SOURCE_DIR}/build/native/core_tests --gtest_filter=GifRecordingFile.*)
set_tests_properties(GifRecordingFile.DecodesWithGiflibAndImageMagick PROPERTIES LABELS e2e
  ENVIRONMENT "QUILLET_RECORDED_GIF=${recorded_gif}" FIXTURES_REQUIRED gif_recording
  FAIL_REGULAR_EXPRESSION "${no_test_ran};SKIPPED")
set_tests_properties(${gif_recording_scenario} PROPERTIES FIXTURES_SETUP gif_recording)

add_executable(desktop_keeper WIN32 tests/harness/desktop_keeper.cpp)
target_link_options(desktop_keeper PRIVATE -municode)

include(${CMAKE_SOURCE_DIR}/tests/headless/headless.cmake)

# Statically linked: only DLLs that Windows ships.
add_test(NAME Build.QuilletImportsOnlySystemDlls
  COMMAND ${CMAKE_SOURCE_DIR}/tests/build/check_imports.sh $<TARGET_FILE:Quillet>)
set_tests_properties(Build.QuilletImportsOnlySystemDlls PROPERTIES LABELS win)

# A stand-in file manager for the reveal tests: records the command line it was started with.
add_executable(reveal_recorder WIN32 tests/win/reveal_recorder/reveal_recorder.cpp)
target_link_options(reveal_recorder PRIVATE -municode)
add_dependencies(win_tests reveal_recorder)
# Clipboard, save-folder and file-manager tests share the clipboard, HKCU and the folder
# handler with every other test of the prefix: they run alone.
foreach(test_name ${win_test_list})
  if(test_name MATCHES "^(ClipboardCopy|SaveDialog|SaveFolder|Reveal|GifRecorderCommands|RegionPickTest)\\.")
    set_tests_properties(${test_name} PROPERTIES RUN_SERIAL ON)
  endif()
endforeach()

# The benchmarks under the real window system: the overlay's start-up and repaints, the toolbar's
# and the editor's share, a pin's drag step and the memory a running Quillet.exe holds around
# captures (scripts/bench-wine.sh runs these), and a text pin of a long text (run on its own).
foreach(bench overlay_start_bench toolbar_paint_bench editor_repaint_bench text_pin_bench pin_drag_bench
              overlay_memory_bench)
  add_executable(${bench} bench/win/${bench}.cpp)
  target_link_options(${bench} PRIVATE -municode)
endforeach()
foreach(bench overlay_start_bench toolbar_paint_bench editor_repaint_bench text_pin_bench pin_drag_bench)
  target_link_libraries(${bench} PRIVATE quillet_win)
endforeach()
target_link_libraries(overlay_memory_bench PRIVATE psapi)

# The installer, with this build's Quillet.exe inside it.
include(${CMAKE_SOURCE_DIR}/cmake/setup.cmake)

# The update scenarios' helpers: the harness trusts its test CA with trust_test_ca, and
# fake_installer stands in for a downloaded Quillet-setup.
add_executable(trust_test_ca tests/harness/trust_test_ca.cpp)
target_link_libraries(trust_test_ca PRIVATE crypt32)
target_link_options(trust_test_ca PRIVATE -municode)
add_executable(fake_installer WIN32 tests/harness/fake_installer.cpp)
target_link_options(fake_installer PRIVATE -municode)
add_dependencies(e2e_tests trust_test_ca fake_installer Quillet-setup)
