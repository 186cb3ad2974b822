#pragma once
// The face every editor text drawing uses when no face, or a face that does not exist, is asked
// for: "Microsoft YaHei" when GDI+ can create that family, else "SimHei" when it can, else
// "Arial". Decided at the first call and kept for the process. Windows only.
#include <string>

const std::wstring& FallbackUiFace();
