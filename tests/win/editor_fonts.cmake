# Fonts for the editor's rendering tests under Wine. Two CTest fixtures prepare the prefix:
#  - editor_text_font maps "Arial" (the fallback face on a system without the CJK faces) to an
#    installed face, so editor text draws as it would on Windows;
#  - editor_emoji_font installs a small layered-colour font, generated here, as "Segoe UI Emoji",
#    so the colour emoji path really draws. The tests of the plain-text fallback run before it.

# The generator needs fontTools (Debian: python3-fonttools); prefer an interpreter that has it.
set(editor_font_python "")
foreach(candidate ${Python3_EXECUTABLE} /usr/bin/python3)
  if(NOT editor_font_python AND EXISTS "${candidate}")
    execute_process(COMMAND "${candidate}" -c "import fontTools" RESULT_VARIABLE no_fonttools
                    OUTPUT_QUIET ERROR_QUIET)
    if(no_fonttools EQUAL 0)
      set(editor_font_python "${candidate}")
    endif()
  endif()
endforeach()
if(NOT editor_font_python)
  message(FATAL_ERROR "The editor's emoji tests need python3 with fontTools (apt-get install python3-fonttools)")
endif()

set(editor_emoji_font ${CMAKE_BINARY_DIR}/tests/fonts/quillet_test_emoji.ttf)
add_custom_command(OUTPUT ${editor_emoji_font}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests/fonts
  COMMAND ${editor_font_python} ${CMAKE_SOURCE_DIR}/tests/fonts/make_emoji_font.py ${editor_emoji_font}
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/fonts/make_emoji_font.py
  COMMENT "Building the colour emoji test font")
add_custom_target(editor_test_emoji_font DEPENDS ${editor_emoji_font})
add_dependencies(win_tests editor_test_emoji_font)

set(editor_tests ${win_test_list})
list(FILTER editor_tests INCLUDE REGEX "^Editor")
list(FILTER editor_tests EXCLUDE REGEX "^EditorTestFonts\\.")
set(editor_plain_emoji_tests ${editor_tests})
list(FILTER editor_plain_emoji_tests INCLUDE REGEX "^EditorEmojiWithoutFont\\.")
set(editor_colour_emoji_tests ${editor_tests})
list(FILTER editor_colour_emoji_tests INCLUDE REGEX "^EditorColourEmoji\\.|^EditorToolbarPictures\\.")

set_property(TEST EditorTestFonts.MapArialToAnInstalledFace APPEND PROPERTY ENVIRONMENT
  "QUILLET_TEST_ARIAL_FACE=DejaVu Sans")
set_tests_properties(EditorTestFonts.MapArialToAnInstalledFace PROPERTIES FIXTURES_SETUP editor_text_font)

# Wine reaches the build tree through its Z: drive.
set_property(TEST EditorTestFonts.InstallColourEmojiFont APPEND PROPERTY ENVIRONMENT
  "QUILLET_TEST_EMOJI_FONT=Z:${editor_emoji_font}")
set_tests_properties(EditorTestFonts.InstallColourEmojiFont PROPERTIES FIXTURES_SETUP editor_emoji_font
  FIXTURES_REQUIRED editor_text_font DEPENDS "${editor_plain_emoji_tests}")

if(editor_tests)
  set_property(TEST ${editor_tests} APPEND PROPERTY FIXTURES_REQUIRED editor_text_font)
endif()
if(editor_colour_emoji_tests)
  set_property(TEST ${editor_colour_emoji_tests} APPEND PROPERTY FIXTURES_REQUIRED editor_emoji_font)
endif()
