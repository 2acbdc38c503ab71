// The module's entry points: the three exports the host calls by name, the load and
// unload of the library, and the module-wide references and clock they use.
// Exported (extern "C", by name): DBSync, Ex_F_RelBalancete, LibExit.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/FormatSettings.h"

class TForm;

extern "C" {
// Attaches the module to the host's open connection (the second argument: a
// db::Connection*) and installs the exception handler. Errors propagate to the host.
void DBSync(std::uintptr_t unused1, std::uintptr_t handle, std::uintptr_t unused3);
// Opens the trial balance window; the low byte of the second argument is the modal flag
// (0: show and return; anything else: show modally, refusing when the server and local
// clocks differ by more than three hours).
void Ex_F_RelBalancete(std::uintptr_t unused1, std::uintptr_t modal, std::uintptr_t unused3);
// Frees the shared objects, leaves the host's connection open, removes the handler.
void LibExit(std::uintptr_t unused1, std::uintptr_t unused2, std::uintptr_t unused3);
}

// The trial balance window most recently created by Ex_F_RelBalancete.
extern TForm* F_RelBalancete;

// Library initialisation: creates the shared objects (owned by the application object,
// hidden) in their fixed order and sets the module's short date format. Runs at load; a
// QApplication must exist.
void InitializeLibrary();
// Library unload: frees what LibExit left (windows of modeless calls included), the
// hidden owner window and the handler, so no window of the module outlives its code.
void FinalizeLibrary();

// Creates a trial balance window owned by the application object.
TForm* CreateRelBalancete();

// The local computer's clock as Ex_F_RelBalancete reads it; a test may replace it
// (nullptr restores the real clock).
void SetLocalClock(std::function<TDateTime()> clock);

// True when the two clocks differ by more than three hours, compared to the millisecond
// (exactly three hours is still accepted).
bool ClocksTooFarApart(TDateTime server, TDateTime local);
