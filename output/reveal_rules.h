#pragma once
// How the commands that hand a file or folder to the user's file manager are built.
// No platform header.
#include <optional>
#include <string>
#include <string_view>

// Replaces every `from` in `text` by `to`, searching on after each inserted replacement so
// that inserted text is never searched again. An empty `from` changes nothing.
void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to);

// The folder of a file path: the text before its last '\' or '/'; "." when there is none.
std::wstring RevealFolderOf(std::wstring_view path);

// The "RevealTemplate" command for a file: "{file}" becomes the path and "{dir}" its folder,
// both inserted as they are (the template supplies any quotes). Only the template's own text
// is searched, so a path that itself contains "{dir}" or "{file}" goes in unchanged.
std::wstring ExpandRevealTemplate(std::wstring_view command_template, std::wstring_view file,
                                  std::wstring_view dir);

// The program of a command template: after leading blanks and tabs, either the text inside
// a leading pair of double quotes (to the end when the closing one is missing) or the text
// up to the next blank or tab.
std::wstring TemplateProgramPart(std::wstring_view command_template);

// The command that opens `folder` with the template's program: the program (quoted when it
// holds a blank or tab, so that it cannot be read as a shorter program path), a blank and the
// quoted folder. The template's own arguments are not used. None when the template names no
// program.
std::optional<std::wstring> FolderCommandFromTemplate(std::wstring_view command_template,
                                                      std::wstring_view folder);

// Whether a folder handler's command is another file manager worth starting: not empty and
// not naming "explorer.exe" in any letter case.
bool IsUsableFolderHandler(std::wstring_view handler_command);

// The folder handler's command with the target filled in. A "%1" standing between double
// quotes takes the bare target; any other "%1" takes it quoted; "%*" is dropped; when there
// is no "%1" a blank and the quoted target are appended.
std::wstring HandlerCommandLine(std::wstring_view handler_command, std::wstring_view target);

// One command-line argument as programs split their command lines: the text in double
// quotes, with embedded quotes and the backslashes before a quote escaped.
std::wstring QuoteCommandArgument(std::wstring_view argument);
