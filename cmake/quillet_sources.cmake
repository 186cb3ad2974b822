# Modules append to these lists from their sources.cmake.
set(QUILLET_CORE_SOURCES "")
set(QUILLET_WIN_SOURCES "")
set(QUILLET_POSIX_SOURCES "")

macro(quillet_core_sources)
  foreach(f ${ARGN})
    list(APPEND QUILLET_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${f})
  endforeach()
endmacro()

macro(quillet_win_sources)
  foreach(f ${ARGN})
    list(APPEND QUILLET_WIN_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${f})
  endforeach()
endmacro()

macro(quillet_posix_sources)
  foreach(f ${ARGN})
    list(APPEND QUILLET_POSIX_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${f})
  endforeach()
endmacro()
