quillet_core_sources(update_rules.cpp)
quillet_win_sources(update_check.cpp)
