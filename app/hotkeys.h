#pragma once
// The three global hotkeys, all registered on the tray window.
void RegisterHotkeys();
void UnregisterHotkeys();
