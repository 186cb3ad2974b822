quillet_core_sources(
  pin_geometry.cpp
  pin_file_format.cpp
  pin_store.cpp
  clipboard_pin_rules.cpp
  clipboard_image_rules.cpp
)
