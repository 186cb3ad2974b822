# The headless first run: ./run.sh without a display serves the private desktop to a
# browser (noVNC), and ./run.sh --demo captures and saves a sample window through the
# real program. Both tests run run.sh itself, with its own display and prefix.
add_executable(quillet_demo tests/headless/demo.cpp tests/e2e/driver.cpp)
target_link_libraries(quillet_demo PRIVATE ${win_system_libs})
target_include_directories(quillet_demo PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(quillet_demo PRIVATE ${win_warnings})
add_dependencies(quillet_demo Quillet)

foreach(scenario BrowserDesktop Demo)
  add_test(NAME Headless.${scenario} COMMAND ${CMAKE_SOURCE_DIR}/tests/headless/headless_test.sh ${scenario})
  set_tests_properties(Headless.${scenario} PROPERTIES LABELS e2e RUN_SERIAL ON TIMEOUT 600
    ENVIRONMENT "QUILLET_ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts")
endforeach()

# Where the prefix's Desktop, Documents and Pictures lead, checked without Wine.
add_test(NAME Headless.UserFolders COMMAND ${CMAKE_SOURCE_DIR}/tests/headless/user_folders_test.sh)
set_tests_properties(Headless.UserFolders PROPERTIES LABELS e2e)
