#pragma once
// Quillet-setup's decisions that need no Windows: which switches the command line holds,
// how the folder text of the window is cleaned, the default folder, and the texts of the
// uninstall entry and the self-removal command. The installer shares no code with Quillet.
//
// Called from: wWinMain (SplitCommandLine, ParseSwitches), the install button (TrimInstallFolderText),
// start-up (DefaultInstallFolder), RunInstall (UninstallStringFor, HexUpper via the hash),
// RunUninstall (IsPathInFolder, SelfRemovalParameters).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

struct SetupSwitches {
  bool uninstall = false;
  bool silent = false;
};

// Splits a command line (without the program name) into arguments as the C runtime does:
// blanks and tabs separate, double quotes group, 2n backslashes before a quote give n
// backslashes, 2n+1 give n and a literal quote, and "" inside quotes is a literal quote.
std::vector<std::wstring> SplitCommandLine(std::wstring_view command_line);

// Each switch counts only as a whole argument, case-sensitive: a folder such as
// C:\my-utils is neither "-u" nor "-s".
SetupSwitches ParseSwitches(const std::vector<std::wstring>& arguments);

// The edit box's text made an install folder: blanks, tabs and double quotes off both ends,
// trailing backslashes off while more than 3 characters remain. Fewer than 4 characters left
// (a drive root such as D:\), or a folder that is not fully qualified, is refused.
std::optional<std::wstring> TrimInstallFolderText(std::wstring_view text);

// A folder the registry and the shortcuts can hold as it stands: a drive letter, ":\" and
// names, or \\server\share and names. Relative (Quillet, ..\x), drive-relative (C:Quillet),
// rooted (\Quillet) and device (\\.\, \\?\) paths are refused, and so is a name that is
// empty, "." or "..", ends in a dot or blank (Windows would drop those), or holds a character
// a file name cannot.
bool IsFullyQualifiedFolder(std::wstring_view folder);

// "D:\Program Files\Tarvo\Quillet" when a D: drive exists, else the local application data
// folder followed by "\Programs\Tarvo\Quillet".
std::wstring DefaultInstallFolder(bool has_d_drive, std::wstring_view local_app_data);

// "\"<folder>\Quillet-Uninstall.exe\" /uninstall"
std::wstring UninstallStringFor(std::wstring_view folder);

// Parameters for cmd.exe that remove the uninstaller and then the folder a moment after the
// uninstaller ended. They start with /d (no AutoRun commands of the user's) and /v:off (a '!'
// in a path stays a '!'). Empty when a path holds a character cmd would not take literally
// inside quotes (a double quote, '%' or a control character): then nothing is started.
std::wstring SelfRemovalParameters(std::wstring_view uninstaller_path, std::wstring_view folder);

// True when the path lies inside the folder (case-insensitive for ASCII letters): the folder's
// characters followed by a backslash, so C:\Tools\QuilletX is not inside C:\Tools\Quillet.
bool IsPathInFolder(std::wstring_view path, std::wstring_view folder);

// The folders from the first one below the drive root or share down to the folder itself,
// parents first: D:\a\b gives D:\a and D:\a\b. Empty for a folder that is not fully qualified.
std::vector<std::wstring> FolderChain(std::wstring_view folder);

// One read of a file into a buffer: the bytes read (0 at its end), or none when the read failed.
using ReadPiece = std::function<std::optional<std::size_t>(std::uint8_t* buffer, std::size_t size)>;
// Hands every piece to add until the end of the file. False when a read fails part way (what
// came before it is not the file) or add refuses a piece.
bool ReadWholeFile(const ReadPiece& read, const std::function<bool(const std::uint8_t*, std::size_t)>& add,
                   std::size_t piece_size = 65536);

// Upper-case hexadecimal digits, two per byte.
std::wstring HexUpper(const std::uint8_t* bytes, std::size_t count);

}  // namespace setup
