// One run of the module without a user, for tests and checks of an installation.
// Exported: host::runSmoke.
#pragma once

#include <QTextStream>

namespace host {

class Host;

// With the host started: opens the trial balance without waiting and closes it, opens
// it modally and closes it, calls LibExit and unloads, then checks that the host's
// connection still answers. Returns 0 when every step held, else 1 with the failed step
// written to ERR.
int runSmoke(Host& host, QTextStream& err);

}  // namespace host
