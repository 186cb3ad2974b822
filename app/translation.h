#pragma once
// Tr: the text to show for a Chinese source text. English unless the user's Windows
// display language is Chinese; texts without an entry come back unchanged (same pointer).
const wchar_t* Tr(const wchar_t* source_text);
