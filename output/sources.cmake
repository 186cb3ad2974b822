quillet_core_sources(png_encoder.cpp)
quillet_win_sources(png_save_win.cpp)
