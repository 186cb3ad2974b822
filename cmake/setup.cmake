# Quillet-setup: its own sources and core, the installer's icon, and the Quillet.exe of this
# very build inside it as RT_RCDATA 104.
target_compile_options(setup_core PRIVATE ${win_warnings})
set(setup_icon_file ${CMAKE_BINARY_DIR}/resources/quillet-setup.ico)
add_custom_command(OUTPUT ${setup_icon_file}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/resources/make_setup_icon.py ${setup_icon_file}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/make_setup_icon.py
  COMMENT "Drawing the installer icon")
add_custom_target(quillet_setup_icon DEPENDS ${setup_icon_file})
configure_file(${CMAKE_SOURCE_DIR}/setup/setup.rc.in ${CMAKE_BINARY_DIR}/resources/setup.rc @ONLY)

add_executable(Quillet-setup WIN32 ${SETUP_WIN_SOURCES} ${CMAKE_BINARY_DIR}/resources/setup.rc)
add_dependencies(Quillet-setup Quillet quillet_icon quillet_setup_icon)
set_source_files_properties(${CMAKE_BINARY_DIR}/resources/setup.rc PROPERTIES
  OBJECT_DEPENDS "${icon_file};${setup_icon_file};${CMAKE_BINARY_DIR}/Quillet.exe;${CMAKE_SOURCE_DIR}/setup/setup.manifest")
target_link_libraries(Quillet-setup PRIVATE setup_core user32 gdi32 shell32 ole32 uuid advapi32)
target_link_options(Quillet-setup PRIVATE -municode)
target_compile_options(Quillet-setup PRIVATE ${win_warnings} $<$<CONFIG:Release>:-Os>)

add_test(NAME Build.SetupImportsOnlySystemDlls
  COMMAND ${CMAKE_SOURCE_DIR}/tests/build/check_imports.sh --known-dlls $<TARGET_FILE:Quillet-setup>)
set_tests_properties(Build.SetupImportsOnlySystemDlls PROPERTIES LABELS setup)

# The installer's scenarios: they install and uninstall the real Quillet-setup.exe in the prefix.
# Their screenshots go where every other window's do.
file(GLOB setup_e2e_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/setup/*_test.cpp)
add_executable(setup_e2e_tests ${setup_e2e_tests} ${CMAKE_SOURCE_DIR}/tests/setup/setup_support.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/driver.cpp ${CMAKE_SOURCE_DIR}/tests/e2e/pins_support.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/main.cpp)
target_link_libraries(setup_e2e_tests PRIVATE gtest ${win_system_libs})
target_compile_options(setup_e2e_tests PRIVATE ${win_warnings})
target_include_directories(setup_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(setup_e2e_tests Quillet-setup quillet_stand_in)
# A stand-in Quillet (copied as Quillet.exe by the tests) that shows whether it was asked to quit.
add_executable(quillet_stand_in WIN32 tests/setup/quillet_stand_in.cpp)
target_link_options(quillet_stand_in PRIVATE -municode)
gtest_add_tests(TARGET setup_e2e_tests SOURCES ${setup_e2e_tests} TEST_LIST setup_e2e_test_list)
set_tests_properties(${setup_e2e_test_list} PROPERTIES
  ENVIRONMENT "QUILLET_EXE=$<TARGET_FILE:Quillet>;QUILLET_SETUP_EXE=$<TARGET_FILE:Quillet-setup>;QUILLET_STAND_IN=$<TARGET_FILE:quillet_stand_in>;QUILLET_ARTIFACTS=${CMAKE_SOURCE_DIR}/build/win/artifacts"
  LABELS setup RUN_SERIAL ON TIMEOUT 180 FAIL_REGULAR_EXPRESSION "${no_test_ran}"
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# The installer's SHA-256 beside it, by a tool nobody here wrote: what an update manifest
# publishes and what the installer must record as "InstalledSha".
add_custom_command(TARGET Quillet-setup POST_BUILD
  COMMAND sha256sum Quillet-setup.exe > Quillet-setup.exe.sha256
  WORKING_DIRECTORY $<TARGET_FILE_DIR:Quillet-setup> VERBATIM)
