// Load and unload of libbalancete.so. This object is linked after every layer of the
// module, so its initialiser runs once all of theirs have run.
#include <QApplication>
#include <exception>

#include "module/Balancete.h"
#include "platform/ui/Application.h"

namespace {

bool hasWidgetApplication() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

__attribute__((constructor)) void loadLibrary() {
    // The host owns the QApplication; without one no window may be made, and DBSync
    // completes the initialisation instead.
    if (!hasWidgetApplication()) return;
    try {
        InitializeLibrary();
    } catch (...) {
        Application().HandleException(std::current_exception());
    }
}

__attribute__((destructor)) void unloadLibrary() {
    // Once the host's QApplication is gone its windows are gone with it.
    if (!hasWidgetApplication()) return;
    try {
        FinalizeLibrary();
    } catch (...) {
    }
    TApplication::DestroyInstance();
}

}  // namespace
