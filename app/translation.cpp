#include "app/translation.h"

#include <windows.h>

#include "app/translation_table.h"

const wchar_t* Tr(const wchar_t* source_text) {
  // Asked on every call: the language can differ between processes and is never cached.
  return TranslateForLanguage(GetUserDefaultUILanguage(), source_text);
}
