// The host's main window: a menu that opens the trial balance without waiting or
// modally, and the exit that releases the module. Exported: host::HostWindow.
#pragma once

#include <QMainWindow>

namespace host {

class Host;

class HostWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit HostWindow(Host& host, QWidget* parent = nullptr);

    QAction* balanceteAction() const { return m_modeless; }
    QAction* balanceteModalAction() const { return m_modal; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // Runs an export; an error the module lets through is shown in the host's own box.
    template <class F>
    void call(F&& f);
    Host& m_host;
    QAction* m_modeless = nullptr;
    QAction* m_modal = nullptr;
};

}  // namespace host
