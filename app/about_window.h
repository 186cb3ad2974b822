#pragma once
// The About window: one at a time; Esc or the close box ends it.
void ShowAboutWindow();
