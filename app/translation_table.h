#pragma once
// The English texts of the program's Chinese source texts, and the language rule.
#include <cstdint>

// True for any Chinese UI language (primary language 0x04: Simplified, Traditional,
// Hong Kong, ...), whose users see the source texts.
bool IsChineseUiLanguage(uint16_t language_id);

// The English text for a source text, or the argument itself when it has no entry.
// The table is built on the first call, once, even when several threads race to it.
const wchar_t* LookupEnglish(const wchar_t* source_text);

// What a user with the given UI language sees for a source text.
const wchar_t* TranslateForLanguage(uint16_t language_id, const wchar_t* source_text);
