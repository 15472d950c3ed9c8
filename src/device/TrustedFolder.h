#pragma once

#include <string>

namespace keyvane::device {

// Emulated keyboards live in the folder KEYVANE_HID_ROOT names. Whoever can write there can pose as the keyboard
// and receive what the program sends it (macros, key tables), so a folder counts only when it belongs to the user
// (or to root) and neither its group nor others may write to it, as ssh asks of its files.

// Empty when `folder` may be used; otherwise a short reason ("not a folder", "writable by others", ...).
std::string UntrustedFolderReason(const std::string& folder);

// Says on stderr that `folder` was skipped and why, once per folder and reason for the life of the process, so
// that a scan repeated every second does not repeat the message.
void ReportSkippedFolder(const std::string& folder, const std::string& reason);

} // namespace keyvane::device
