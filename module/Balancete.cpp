// The library's main unit: the shared objects created at load and freed by LibExit, and
// the three exports. Everything runs on the host's user-interface thread.
#include "module/Balancete.h"

#include <QCoreApplication>
#include <QWidget>
#include <cmath>
#include <exception>

#include "datamodule/U_Datamodule_Library.h"
#include "errors/U_Erro.h"
#include "forms/C_Print_Form5.h"
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal2.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/C_PesquisaGlobal5Report.h"
#include "platform/core/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "routines/U_VELOR.h"
#include "trial_balance_dialog/U_RelBalancete.h"

TForm* F_RelBalancete = nullptr;

namespace {

// One shared object of the whole load: made owned by the application object into its
// module-level reference, and freed with the reference cleared first.
struct SharedObject {
    void (*create)();
    void (*free)();
};

template <class T, T*& Ref>
void createShared() {
    Ref = Application().CreateForm<T>();
}

template <class T, T*& Ref>
void freeShared() {
    T* object = Ref;
    Ref = nullptr;
    if (object) Application().ReleaseForm(object);
}

template <class T, T*& Ref>
constexpr SharedObject Shared() {
    return {&createShared<T, Ref>, &freeShared<T, Ref>};
}

// Created in this order at load; LibExit frees them in the same order.
constexpr SharedObject kSharedObjects[] = {
    Shared<TF_PesquisaGlobal, F_PesquisaGlobal>(),
    Shared<TF_PesquisaGlobal2, F_PesquisaGlobal2>(),
    Shared<TF_PesquisaGlobal5, F_PesquisaGlobal5>(),
    Shared<TF_PesquisaGlobal5Report, F_PesquisaGlobal5Report>(),
    Shared<TF_Erro, F_Erro>(),
    Shared<TDataModule_Library, DataModule_Library>(),
};

std::function<TDateTime()>& localClock() {
    static std::function<TDateTime()> clock;
    return clock;
}

TDateTime LocalNow() { return localClock() ? localClock()() : Now(); }

// Every exception that escapes a handler of a module window is shown here; errors raised
// while the error window handles one reach it too (it shows them after the current one).
void ShowEscapedException(const std::exception& error) {
    if (F_Erro) {
        F_Erro->Translate(nullptr, error);
    } else {
        TApplication::ShowException(error);
    }
}

void FreeSharedObjects() {
    for (const SharedObject& object : kSharedObjects) object.free();
}

}  // namespace

void SetLocalClock(std::function<TDateTime()> clock) { localClock() = std::move(clock); }

bool ClocksTooFarApart(TDateTime server, TDateTime local) {
    constexpr long long kThreeHoursMs = 3LL * 60 * 60 * 1000;
    const long long differenceMs = std::llround((server - local) * 86400000.0);
    return differenceMs > kThreeHoursMs || differenceMs < -kThreeHoursMs;
}

void InitializeLibrary() {
    for (const SharedObject& object : kSharedObjects) object.create();
    // Report dialogs follow the data module's language dispatcher.
    TF_Print_Form5::SetSharedDispatcher(&DataModule_Library->siLangDispatcher_Main);
    FormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
}

void FinalizeLibrary() {
    Application().SetOnException(nullptr);
    TF_Print_Form5::SetSharedDispatcher(nullptr);
    FreeSharedObjects();
    Application().DestroyForms();
    if (Application().HasMainWindow()) delete Application().MainWindow();
}

TForm* CreateRelBalancete() { return Application().CreateForm<TF_RelBalancete>(); }

extern "C" {

__attribute__((visibility("default"))) void DBSync(std::uintptr_t, std::uintptr_t handle,
                                                   std::uintptr_t) {
    if (!DataModule_Library) InitializeLibrary();  // loaded before the host's QApplication existed
    Application().CreateMainWindow();
    Application().SetOnException(&ShowEscapedException, true);
    DataModule_Library->AttachToHost(handle);
}

__attribute__((visibility("default"))) void Ex_F_RelBalancete(std::uintptr_t, std::uintptr_t modal,
                                                              std::uintptr_t) {
    TForm* form = CreateRelBalancete();
    F_RelBalancete = form;
    const TDateTime server = GetDataServidor();
    const TDateTime local = LocalNow();
    if (static_cast<std::uint8_t>(modal & 0xFFu) == 0) {
        form->show();
        form->raise();
        form->activateWindow();
        return;
    }
    if (ClocksTooFarApart(server, local)) {
        MessageDlg(QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
                   mtWarning, mbOK);
    } else {
        form->ShowModal();
    }
    Application().ReleaseForm(form);
}

__attribute__((visibility("default"))) void LibExit(std::uintptr_t, std::uintptr_t,
                                                    std::uintptr_t) {
    FreeSharedObjects();
    Application().SetOnException(nullptr);
}

}  // extern "C"
