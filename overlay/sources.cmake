quillet_core_sources(
  crosshair.cpp
  overlay_geometry.cpp
  frame_geometry.cpp
  detection_rules.cpp
  paint_geometry.cpp
  overlay_pixels.cpp
)
quillet_win_sources(crosshair_cursor.cpp overlay_window.cpp)
