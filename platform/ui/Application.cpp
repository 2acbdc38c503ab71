// The module's application object: hidden owner window, owned forms, exception handler.
#include "platform/ui/Application.h"

#include <QApplication>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"

namespace {
// Not a static object: the host's QApplication may be gone by the time statics die, so
// only an unload of the library while the host runs destroys it (DestroyInstance).
TApplication* g_instance = nullptr;
}  // namespace

// Creates the object on first use, so a call after DestroyInstance starts a fresh one without the
// earlier forms or handler.
TApplication& TApplication::Instance() {
    if (!g_instance) g_instance = new TApplication;
    return *g_instance;
}

void TApplication::DestroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

TApplication::TApplication() = default;

QWidget* TApplication::MainWindow() {
    CreateMainWindow();
    return m_mainWindow;
}

bool TApplication::HasMainWindow() const { return !m_mainWindow.isNull(); }

// WA_DontShowOnScreen keeps the window invisible even if it is shown, and without WA_QuitOnClose
// it has no part in the host quitting after its last window closes.
void TApplication::CreateMainWindow() {
    if (m_mainWindow) return;
    auto* w = new QWidget(nullptr, Qt::Window);
    w->setObjectName(QStringLiteral("ApplicationMainWindow"));
    w->setAttribute(Qt::WA_DontShowOnScreen, true);
    w->setAttribute(Qt::WA_QuitOnClose, false);
    m_mainWindow = w;
}

// A form already in the list returns early, so adopting it twice does not run Created again. It is
// listed before Created runs, so code in that event already finds it counted.
void TApplication::AdoptForm(QObject* form) {
    if (!form) return;
    for (const auto& f : m_forms)
        if (f == form) return;
    m_forms.emplace_back(form);
    // The object is complete now: its creation event runs (once).
    if (auto* f = qobject_cast<TForm*>(form)) f->Created();
}

// The entry leaves the list before the object is freed, so nothing run by Free or the destructor
// finds it there. An object that was not adopted is freed all the same.
void TApplication::ReleaseForm(QObject* form) {
    if (!form) return;
    for (auto it = m_forms.begin(); it != m_forms.end(); ++it) {
        if (*it == form) {
            m_forms.erase(it);
            break;
        }
    }
    if (auto* f = qobject_cast<TForm*>(form)) {
        f->Free();
    } else {
        delete form;
    }
}

// Frees the last adopted form first. Each entry is popped before its object goes and the list is
// read afresh on every turn, so forms released or adopted meanwhile do not upset the loop.
void TApplication::DestroyForms() {
    while (!m_forms.empty()) {
        QPointer<QObject> last = m_forms.back();
        m_forms.pop_back();
        if (!last) continue;
        if (auto* f = qobject_cast<TForm*>(last.data())) {
            f->Free();
        } else {
            delete last.data();
        }
    }
}

int TApplication::FormCount() const {
    int n = 0;
    // Null entries can remain in the list, so its size may exceed the number of live forms.
    for (const auto& f : m_forms)
        if (f) ++n;
    return n;
}

void TApplication::SetOnException(ExceptionHandler handler, bool reentrant) {
    m_onException = std::move(handler);
    m_handlerReentrant = reentrant;
}

bool TApplication::HasOnException() const { return static_cast<bool>(m_onException); }

void TApplication::ShowException(const std::exception& error) {
    const auto* ex = dynamic_cast<const Exception*>(&error);
    const QString text = ex ? ex->Message() : QString::fromUtf8(error.what());
    MessageDlg(text, mtError, mbOK);
}

// Rethrowing recovers the exception's type. The EAbort clause must stay ahead of the
// std::exception one, or a silent abort could be reported as an error.
void TApplication::HandleException(std::exception_ptr error) {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return;  // the silent abort never reaches the handler
    } catch (const std::exception& e) {
        dispatch(e);
    } catch (...) {
        dispatch(Exception(QStringLiteral("Erro desconhecido")));
    }
}

void TApplication::dispatch(const std::exception& e) {
    // The handler itself must never let anything escape into the event loop.
    if (m_onException && (!m_inHandler || m_handlerReentrant)) {
        // Restoring the saved value instead of false keeps the outer call marked as running after
        // a nested one ends.
        const bool outer = m_inHandler;
        m_inHandler = true;
        try {
            m_onException(e);
            m_inHandler = outer;
            return;
        } catch (const EAbort&) {
            m_inHandler = outer;
            return;
        } catch (const std::exception& nested) {
            // The handler failed with an error of its own, which is shown in place of the
            // original; EAbort and unknown types end quietly.
            m_inHandler = outer;
            try {
                ShowException(nested);
            } catch (...) {
            }
            return;
        } catch (...) {
            m_inHandler = outer;
            return;
        }
    }
    try {
        ShowException(e);
    } catch (...) {
    }
}

void TApplication::ProcessMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}
