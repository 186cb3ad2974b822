#pragma once
// The order of the Text tool's font list: a handful of preferred faces first, then the faces
// with CJK names, then all others, each group in plain UTF-16 code-unit order (no case folding,
// no locale, a proper prefix first). Vertical-writing variants ("@" + face) and repeats are
// dropped. Portable; the Win32 layer enumerates the system's families once and hands the names
// here in the order the system reported them.
#include <string>
#include <vector>

// "Microsoft YaHei", "SimHei", "SimSun", "KaiTi", "FangSong", "DengXian", "Arial", "Segoe UI",
// "Times New Roman", "Consolas".
const std::vector<std::wstring>& PreferredFaces();

// True when the name holds a character from U+2E80 to U+9FFF.
bool HasCjkName(const std::wstring& face);

std::vector<std::wstring> OrderFontFaces(const std::vector<std::wstring>& reported);

// The first entry equal to the face (exact, case-sensitive), or 0 when none is.
int IndexOfFace(const std::vector<std::wstring>& list, const std::wstring& face);
