#pragma once
// The update check: a worker thread fetches the manifest over https, offers a newer
// installer, downloads and verifies it (SHA-256) and starts it. Its messages are shown
// from that thread without an owner, so the program stays usable while they are open.
#include <windows.h>

#include <string>

#include "update/update_rules.h"

// The offer of the last check that found an update; touched only by the check's thread.
struct PendingUpdate {
  std::wstring version;
  std::wstring url;
  std::string sha256;  // normalised
  std::wstring notes;
  std::wstring path;  // the verified installer; empty until a download has been verified
};

extern PendingUpdate g_pending_update;

// Returns at once. Does nothing while a check is already running.
void StartUpdateCheck(bool automatic);
// The thread body; clears the busy flag on every way out.
void UpdateCheckThread(bool automatic);
// Downloads g_pending_update.url under a temporary name, verifies it and only then gives it
// its name in the update folder.
DownloadResult DownloadUpdate();
