#pragma once
// The Text tool's font list: the screen's font families, enumerated once per process at the
// first use and kept (fonts installed later show after a restart), in the order of
// font_list_rules.h. Empty when the screen device context cannot be had. Windows only.
#include <string>
#include <vector>

const std::vector<std::wstring>& FontList();
int FontListCount();
// The name, or an empty string outside the list.
std::wstring FontListEntry(int i);
