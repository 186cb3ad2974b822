quillet_core_sources(
  gif_palette.cpp
  gif_lzw.cpp
  gif_writer.cpp
  gif_file.cpp
)
