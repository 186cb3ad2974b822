/*
 * Builds the command lines that start a file manager, as string work without system calls. A
 * user's template serves two ways: ExpandRevealTemplate fills in its placeholders for a file,
 * while FolderCommandFromTemplate keeps just the program that TemplateProgramPart finds. A
 * registered handler's command is judged by IsUsableFolderHandler and completed by
 * HandlerCommandLine. Folders and targets added to a program or handler command get their escaping
 * from EscapeInsideQuotes, so both follow one rule.
 */
#include "output/reveal_rules.h"

namespace {

constexpr std::wstring_view kFilePlaceholder = L"{file}";
constexpr std::wstring_view kDirPlaceholder = L"{dir}";

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Folds A to Z only, so the result does not depend on the locale; other letters must match
// exactly.
wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool ContainsIgnoringCase(std::wstring_view text, std::wstring_view word) {
  if (word.size() > text.size()) return false;
  for (size_t start = 0; start + word.size() <= text.size(); ++start) {
    size_t i = 0;
    while (i < word.size() && AsciiLower(text[start + i]) == AsciiLower(word[i])) ++i;
    if (i == word.size()) return true;
  }
  return false;
}

// The argument's text for use inside a pair of double quotes: a quote becomes \" and the
// backslashes in front of a quote (or of the closing quote) are doubled.
std::wstring EscapeInsideQuotes(std::wstring_view argument) {
  std::wstring out;
  // Length of the backslash run not yet written; how many to write depends on the character that
  // ends the run.
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Two backslashes before a quote give 2 * 2 + 1 = 5: four read back as two, and the fifth
      // makes the quote literal.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  return out;
}

}  // namespace

void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to) {
  if (from.empty()) return;
  size_t at = text.find(from);
  while (at != std::wstring::npos) {
    text.replace(at, from.size(), to);
    // Searching from `at` again would never end when `to` contains `from`, as with "a" replaced by
    // "aa".
    at = text.find(from, at + to.size());
  }
}

std::wstring RevealFolderOf(std::wstring_view path) {
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring_view::npos) return L".";
  return std::wstring(path.substr(0, separator));
}

std::wstring ExpandRevealTemplate(std::wstring_view command_template, std::wstring_view file,
                                  std::wstring_view dir) {
  std::wstring command;
  size_t i = 0;
  while (i < command_template.size()) {
    const std::wstring_view rest = command_template.substr(i);
    if (rest.starts_with(kFilePlaceholder)) {
      command.append(file);
      i += kFilePlaceholder.size();
    } else if (rest.starts_with(kDirPlaceholder)) {
      command.append(dir);
      i += kDirPlaceholder.size();
    } else {
      // Unknown placeholders such as "{name}" also end up here and are copied character by
      // character.
      command.push_back(command_template[i++]);
    }
  }
  return command;
}

std::wstring TemplateProgramPart(std::wstring_view command_template) {
  size_t start = 0;
  while (start < command_template.size() && IsBlank(command_template[start])) ++start;
  const std::wstring_view rest = command_template.substr(start);
  if (!rest.empty() && rest[0] == L'"') {
    const size_t closing = rest.find(L'"', 1);
    // The text starts at index 1, hence closing - 1 characters: for "ab" in quotes the closing
    // quote is at 3 and two characters are taken.
    return std::wstring(rest.substr(1, closing == std::wstring_view::npos ? std::wstring_view::npos : closing - 1));
  }
  size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  return std::wstring(rest.substr(0, end));
}

std::optional<std::wstring> FolderCommandFromTemplate(std::wstring_view command_template,
                                                      std::wstring_view folder) {
  const std::wstring program = TemplateProgramPart(command_template);
  if (program.empty()) return std::nullopt;
  const bool has_blank = program.find_first_of(L" \t") != std::wstring::npos;
  std::wstring command = has_blank ? L"\"" + program + L"\"" : program;
  command += L' ';
  command += QuoteCommandArgument(folder);
  return command;
}

bool IsUsableFolderHandler(std::wstring_view handler_command) {
  return !handler_command.empty() && !ContainsIgnoringCase(handler_command, L"explorer.exe");
}

std::wstring HandlerCommandLine(std::wstring_view handler_command, std::wstring_view target) {
  const std::wstring quoted = QuoteCommandArgument(target);
  // Without outer quotes but still escaped, because the handler's own closing quote follows it.
  const std::wstring bare = EscapeInsideQuotes(target);
  std::wstring command;
  bool found_target = false;
  size_t i = 0;
  // One pass over the handler's own text, so nothing in the target is taken for "%1" or "%*".
  while (i < handler_command.size()) {
    const std::wstring_view rest = handler_command.substr(i);
    if (rest.starts_with(L"%1")) {
      const bool between_quotes = i >= 1 && handler_command[i - 1] == L'"' && i + 2 < handler_command.size() &&
                                  handler_command[i + 2] == L'"';
      command += between_quotes ? bare : quoted;
      found_target = true;
      i += 2;
    } else if (rest.starts_with(L"%*")) {
      // Does not count as a place for the target, so a command with only "%*" still gets the
      // target appended below.
      i += 2;
    } else {
      command.push_back(handler_command[i++]);
    }
  }
  if (!found_target) {
    command += L' ';
    command += quoted;
  }
  return command;
}

std::wstring QuoteCommandArgument(std::wstring_view argument) { return L"\"" + EscapeInsideQuotes(argument) + L"\""; }
