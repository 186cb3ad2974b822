quillet_core_sources(
  block_fingerprint.cpp
  block_fingerprint_avx512.cpp
  block_fingerprint_avx2.cpp
  frame_match.cpp
  stitch.cpp
  scroll_loop.cpp
  region_pick_rules.cpp
)
quillet_win_sources(
  region_pick.cpp
  scroll_capture.cpp
)
# 64-bit Windows promises only 16-byte stack alignment and MinGW's GCC does not realign for
# wider registers, so every vector move of the AVX-512 and AVX2 kernels is assembled unaligned.
if(WIN32)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/block_fingerprint_avx512.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/block_fingerprint_avx2.cpp
                              PROPERTIES COMPILE_OPTIONS "-Wa,-muse-unaligned-vector-move")
endif()
