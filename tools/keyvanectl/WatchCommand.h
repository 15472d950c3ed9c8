#pragma once

#include <iosfwd>

namespace keyvane::ctl {

class CtlContext;

// `keyvanectl watch`: runs the presence monitor and the notification listener and prints one line per keyboard
// arrival, removal and notification (one JSON object per line with `json`) until SIGINT or SIGTERM, then returns
// kExitOk. Returns kExitDeviceFailure when the keyboards can no longer be enumerated.
int RunWatch(CtlContext& context, bool json, std::ostream& out, std::ostream& err);

// Ends a running watch as SIGINT and SIGTERM do. Safe from any thread and from a signal handler.
void StopWatch();

} // namespace keyvane::ctl
