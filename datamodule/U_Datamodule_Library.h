// The shared data module: the database component every query of the module reaches
// through the alias "Data_Base", the language dispatcher of the module's windows and the
// localizer of the grid and combo box built-in texts. Created once at load, owned by the
// application object. Exported: TDataModule_Library, DataModule_Library,
// RolePasswordSetting.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/DB.h"
#include "platform/ui/Lang.h"
#include "platform/ui/Localizer.h"

class TDataModule_Library : public QObject {
    Q_OBJECT
  public:
    // Builds the components with their design-time settings and runs DataModuleCreate.
    explicit TDataModule_Library(QObject* parent = nullptr);
    ~TDataModule_Library() override;

    TDatabase Database1;
    TsiLangDispatcher siLangDispatcher_Main;  // 1 Portuguese, 2 Spanish, 3 English
    TLocalizer cxLocalizer;

    // Puts Database1 on the host's open connection and loads the settings the host left
    // for it: closes its datasets, drops any connection, adopts the handle, reads and
    // consumes the settings rows, drops the handle, replaces the parameter list with
    // them, adopts the handle again and makes the LANGUAGE setting (1 when missing or not
    // a number) the dispatcher's active language, which it returns, and applies it
    // (ApplyLanguage). Errors (settings
    // unreadable, handle of another session) propagate; the parameter list and the
    // language then stay as they were.
    int AttachToHost(std::uintptr_t handle);

    // Puts the module's own texts in LANGUAGE (1 Portuguese, 2 Spanish, 3 English): the
    // message boxes, Qt's dialogs (Qt's translation on the host's application, removed when
    // the data module goes) and the grid and combo texts of the translation file, whose
    // language of that name is chosen when it has one (else its second, as at creation).
    void ApplyLanguage(int language);

    // Makes COMPANY the current company of the connection.
    void SetEmpresa(double empresa);

    // Runs after Database1 opens a connection of its own (never after adopting one):
    // enables the module's role with the deployment password, sets the session's
    // national settings and the company of DEFAULT COMPANY (1 when missing or not a
    // number). Errors propagate to whatever opened the connection.
    void Database1AfterConnect(TDatabase& database);

    // Applies the translation file of the grid and combo texts when it lies beside the
    // host's executable; its second language (clamped to the last) is selected.
    void DataModuleCreate();

    // The translation file's path: the host executable's folder + "traducaodevexpress.ini".
    static QString TranslationFilePath();
    // The parameter list of Database1 when designed (before any DBSync).
    static QStringList DesignTimeParams();
};

// The module-level reference, set while the data module exists.
extern TDataModule_Library* DataModule_Library;

// The password of the module's database role: the environment variable
// VELOR_ROLE_PASSWORD or the first line of the file named by VELOR_ROLE_PASSWORD_FILE.
// Throws Exception when neither gives one, or when it holds anything but letters, digits
// and underscores (it goes into a statement). The message never carries the password.
QString RolePasswordSetting();

// An integer parameter of a NAME=VALUE list; FALLBACK when missing or not a number.
int IntegerParam(const TStrings& params, const QString& name, int fallback);
