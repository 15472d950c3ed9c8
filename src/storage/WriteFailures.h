#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

namespace keyvane::storage {

// Where the failed writes of the program's files are told. Every file the program keeps (settings, the profile
// file, colour files) is written through WriteFileAtomically, which reports each failure here; the desktop
// program listens and tells the user, so that a setting is never lost without a word. Without a listener
// nothing happens. The listener is called on the writing thread.
using WriteFailureListener = std::function<void(const std::filesystem::path& path, const std::error_code& error)>;

void SetWriteFailureListener(WriteFailureListener listener);
void ReportWriteFailure(const std::filesystem::path& path, const std::error_code& error);

} // namespace keyvane::storage
