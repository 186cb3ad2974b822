# Tr under Wine locales: Wine takes the user's UI language from LANG.
foreach(run "en_US.UTF-8;en" "de_DE.UTF-8;en" "zh_CN.UTF-8;zh" "zh_TW.UTF-8;zh")
  list(GET run 0 locale)
  list(GET run 1 expect)
  add_test(NAME TrUnderWine.${locale} COMMAND win_tests --gtest_filter=TrUnderWine.*)
  set_tests_properties(TrUnderWine.${locale} PROPERTIES
    ENVIRONMENT "LANG=${locale};LC_ALL=${locale};QUILLET_EXPECT_UI=${expect}" LABELS win)
endforeach()
