quillet_core_sources(crosshair.cpp)
quillet_win_sources(crosshair_cursor.cpp overlay_window.cpp)
