// The module's application object: owner of the module's forms, a hidden owner window,
// and the exception handler every escaped exception goes to. Also the one guard that all
// bound handlers run through, since nothing may throw through Qt's event loop.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Exception.h"

class TApplication : public QObject {
    Q_OBJECT
  public:
    static TApplication& Instance();
    // Deletes the application object (a later Instance() makes a new one). The library's
    // unload calls it, else every load of the module would leave one behind.
    static void DestroyInstance();

    // The hidden owner window of every window the module shows; made on first use.
    QWidget* MainWindow();
    bool HasMainWindow() const;
    void CreateMainWindow();

    // Forms owned by the application object; deleted (in reverse order) by DestroyForms.
    template <class T, class... Args>
    T* CreateForm(Args&&... args) {
        T* form = new T(std::forward<Args>(args)...);
        AdoptForm(form);
        return form;
    }
    void AdoptForm(QObject* form);    // a TForm not yet created runs its FormCreate here
    void ReleaseForm(QObject* form);  // deletes it now
    void DestroyForms();
    int FormCount() const;  // forms still alive

    // The exception handler. Unset: the default handler shows the message in a message box.
    using ExceptionHandler = std::function<void(const std::exception&)>;
    // REENTRANT: the handler also receives errors raised while it runs (it queues or shows
    // them itself); otherwise such an error goes to the default handler.
    void SetOnException(ExceptionHandler handler, bool reentrant = false);
    bool HasOnException() const;
    // Hands an exception to the handler; EAbort is dropped silently.
    void HandleException(std::exception_ptr error);
    // The default handler: the message in an error box with an OK button.
    static void ShowException(const std::exception& error);

    // Processes the pending window events (the framework's ProcessMessages).
    static void ProcessMessages();

  private:
    void dispatch(const std::exception& e);
    bool m_inHandler = false;
    bool m_handlerReentrant = false;
    TApplication();
    QPointer<QWidget> m_mainWindow;
    std::vector<QPointer<QObject>> m_forms;
    ExceptionHandler m_onException;
};

inline TApplication& Application() { return TApplication::Instance(); }

// Runs a handler; an escaped exception goes to Application().HandleException, a silent
// abort is dropped. Every handler the module binds to a Qt signal or event runs through it.
template <class F>
void Guard(F&& f) {
    try {
        f();
    } catch (...) {
        Application().HandleException(std::current_exception());
    }
}

// A slot functor that runs F through Guard, for connect().
template <class F>
auto Guarded(F f) {
    return
        [f](auto&&... args) mutable { Guard([&] { f(std::forward<decltype(args)>(args)...); }); };
}
