// TForm: the base of every module window. A QDialog owned by the module's application
// object (its parent is the hidden owner window), with the form events the module binds:
// FormCreate once built, FormShow on every showing, FormDestroy before deletion, and
// FormKeyPress for every key when KeyPreview is on. Every event runs through Guard.
#pragma once

#include <QDialog>
#include <QKeyEvent>
#include <QString>

#include "platform/ui/Dialogs.h"

enum TFormBorderStyle { bsSizeable, bsSingle, bsDialog };  // bsSingle, bsDialog: fixed size
enum TPosition { poDesigned, poScreenCenter };

class TForm : public QDialog {
    Q_OBJECT
  public:
    explicit TForm(QWidget* owner = nullptr);  // nullptr: the application's main window
    ~TForm() override;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    void SetClientSize(int width, int height);  // pixels at 96 dpi
    // Border: fixed (bsSingle, bsDialog) or sizeable; icons: system menu always, minimise
    // and maximise as asked. Changing the flags hides the window: set them before showing.
    void SetBorderStyle(TFormBorderStyle style);
    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderIcons(bool minimize, bool maximize);
    TPosition Position = poDesigned;  // poScreenCenter: centred on the first show

    bool KeyPreview = false;  // the form sees every key of its controls first

    // Runs FormCreate (through the guard) once: Application().CreateForm calls it after the
    // whole object is built; a form made otherwise calls it at the end of the most derived
    // constructor. Later calls do nothing.
    void Created();
    bool IsCreated() const { return m_created; }

    int ShowModal();  // through the dialog seam; returns ModalResult
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result);  // non-zero closes a modal form
    void Close();                     // hides the form (FormClose semantics: hide)
    bool InModal() const { return m_inModal; }
    // Runs FormDestroy (once, through the guard) and deletes the form. Forms owned by the
    // application object are freed through it (Application().ReleaseForm).
    void Free();

    QWidget* ActiveControl() const;
    // nullptr clears the focus, so the focused control completes its edit (its exit
    // handler runs) before whatever follows.
    void SetActiveControl(QWidget* control);
    void SelectNext(bool forward = true);  // the next control in tab order

    // Form events; derived forms override and call the base first.
    virtual void FormCreate() {}
    virtual void FormShow() {}
    virtual void FormDestroy() {}
    // Key is the typed character; setting it to QChar() swallows the key.
    virtual void FormKeyPress(QChar& key) { Q_UNUSED(key); }

    // Runs FormDestroy once (Free and the application object call it before deleting).
    void Destroying();

    // A drop-down list of the window (a combo box's) closed during the event being handled:
    // the Esc that closed it closes nothing else.
    bool DropDownJustClosed() const { return m_dropDownJustClosed; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int r) override;
    // Runs a key press through FormKeyPress; true when the key was swallowed or replaced.
    bool previewKey(QObject* target, QKeyEvent* event);

  private:
    friend int ::ShowModal(QWidget* window);
    void watch(QObject* object);
    int m_modalResult = 0;
    bool m_destroyed = false;
    bool m_inModal = false;
    bool m_replacing = false;
    bool m_created = false;
    bool m_shownOnce = false;
    bool m_dropDownJustClosed = false;
    TFormBorderStyle m_borderStyle = bsSizeable;  // delivering a character FormKeyPress replaced
    QEvent* m_lastKey = nullptr;                  // the key press already previewed ...
    QObject* m_lastKeyTarget = nullptr;           // ... at this receiver (parents see it again)
};
