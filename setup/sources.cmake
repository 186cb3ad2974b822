# Quillet-setup's own files: nothing here is shared with Quillet, and Quillet links none of it.
set(SETUP_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/setup_rules.cpp)
set(SETUP_WIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/install_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_main.cpp
)
