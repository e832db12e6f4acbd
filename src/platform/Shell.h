#pragma once

#include <string>

namespace mailmoat {

// Opens a file or an address with the desktop's handler (xdg-open). Waits for xdg-open at
// most `waitMs`: one still running then has started a program and counts as done. Returns
// false with the user's text in *error when nothing opened it: "No program is set up to
// open FILE (xdg-open said: ...)", or "Cannot start xdg-open to open FILE: ..." .
bool ShellOpen(const std::string& target, std::string* error = nullptr, int waitMs = 5000);

}  // namespace mailmoat
