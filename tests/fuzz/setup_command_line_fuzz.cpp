// The installer's command line, split and read as switches, on any UTF-16 text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "setup/setup_rules.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring line;
  for (size_t i = 0; i + 1 < size; i += 2) line += static_cast<wchar_t>(data[i] | data[i + 1] << 8);
  std::vector<std::wstring> arguments = setup::SplitCommandLine(line);
  for (const std::wstring& a : arguments) FUZZ_CHECK(a.size() <= line.size());
  setup::ParseSwitches(arguments);
  setup::TrimInstallFolderText(line);
  return 0;
}
