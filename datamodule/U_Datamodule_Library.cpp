// The shared data module: Database1 on the alias "Data_Base", attachment to the host's
// connection, the after-connect session set-up and the translation file of the built-in
// control texts.
#include "datamodule/U_Datamodule_Library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Lang.h"
#include "routines/U_VELOR.h"

// Keeps a database component and the language of the module's texts in step with a host
// application. A connection comes about in two ways: AttachToHost adopts the host's handle and
// takes over its settings, while a connection that Database1 opens itself goes through
// Database1AfterConnect, which prepares the session. Session statements run in short-lived queries
// that find the connection by its alias. The language set on attachment reaches message boxes, Qt
// dialogs and grid texts through ApplyLanguage, and the destructor puts the host's texts back
// before it lets the connection go.
TDataModule_Library* DataModule_Library = nullptr;

namespace {

const char* const kRoleEnv = "VELOR_ROLE_PASSWORD";
const char* const kRoleFileEnv = "VELOR_ROLE_PASSWORD_FILE";

// Runs one statement without parameters on Data_Base.
void execOnDataBase(const QString& sql) {
    // The query reaches Database1 only through this alias, so the name must equal the DatabaseName
    // set in the constructor. The unique_ptr frees the query when ExecSQL throws.
    auto query = std::make_unique<TQuery>();
    query->DatabaseName = QStringLiteral("Data_Base");
    query->SQL.Add(sql);
    query->ExecSQL();
}

void execSetEmpresa(double empresa) {
    auto query = std::make_unique<TQuery>();
    query->DatabaseName = QStringLiteral("Data_Base");
    query->SQL.Add(QStringLiteral("BEGIN VELOR.PKG_VELOR.SET_EMPRESA(:empresa); END;"));
    // The company is bound as a parameter, not written into the statement text.
    query->ParamByName(QStringLiteral("empresa")).SetAsFloat(empresa);
    query->ExecSQL();
}

}  // namespace

TDataModule_Library::TDataModule_Library(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("DataModule_Library"));
    Database1.DatabaseName = QStringLiteral("Data_Base");
    Database1.DriverName = QStringLiteral("ORACLE");
    Database1.LoginPrompt = false;
    Database1.SessionName = QStringLiteral("Default");
    Database1.Params.Assign(DesignTimeParams());
    // Set before anything can open Database1, so a connection of its own does not miss the session
    // set-up.
    Database1.AfterConnect = [this](TDatabase& database) { Database1AfterConnect(database); };
    siLangDispatcher_Main.SetLangNames(
        {QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")});
    siLangDispatcher_Main.SetActiveLanguage(1);
    // An error of the creation handler goes to the exception handler; creation goes on.
    Guard([this] { DataModuleCreate(); });
}

TDataModule_Library::~TDataModule_Library() {
    // The host's application goes back to its own texts when the module is released.
    RemoveQtTranslations();
    SetMessageDialogLanguage(1);
    // Releases an adopted handle without closing the host's connection.
    Database1.CloseDataSets();
    Database1.Close();
}

// DEFAULT COMPANY is the entry Database1AfterConnect reads back. AttachToHost replaces the whole
// list, so an entry absent from the host's settings is gone afterwards, not kept from here.
QStringList TDataModule_Library::DesignTimeParams() {
    return {
        QStringLiteral("SERVER NAME="),
        QStringLiteral("USER NAME=VELOR"),
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SCHEMA CACHE SIZE=8"),
        QStringLiteral("LANGDRIVER=BLLT1PT0"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("SCHEMA CACHE TIME=-1"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("BATCH COUNT=200"),
        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
        QStringLiteral("SCHEMA CACHE DIR="),
        QStringLiteral("ENABLE BCD=FALSE"),
        QStringLiteral("ENABLE INTEGERS=FALSE"),
        QStringLiteral("LIST SYNONYMS=NONE"),
        QStringLiteral("ROWSET SIZE=20"),
        QStringLiteral("BLOBS TO CACHE=6144"),
        QStringLiteral("BLOB SIZE=8192"),
        QStringLiteral("PASSWORD="),
        QStringLiteral("DEFAULT COMPANY=1"),
    };
}

int IntegerParam(const TStrings& params, const QString& name, int fallback) {
    bool ok = false;
    // A missing name gives an empty text, which toInt rejects like any other non-number: " 2 "
    // gives 2, while "" and "2x" give the fallback.
    const int value = params.Values(name).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

int TDataModule_Library::AttachToHost(std::uintptr_t handle) {
    Database1.CloseDataSets();
    Database1.Close();
    // Adopted a first time only so that the settings can be read; the second adoption below
    // happens with the new parameters in place. If the read throws, SetText has not run and the
    // old list remains.
    Database1.SetHandle(handle);
    const QString settings = GetParametrosBDE();
    Database1.Close();
    Database1.Params.SetText(settings);
    Database1.SetHandle(handle);
    const int language = IntegerParam(Database1.Params, QStringLiteral("LANGUAGE"), 1);
    siLangDispatcher_Main.SetActiveLanguage(language);
    ApplyLanguage(siLangDispatcher_Main.ActiveLanguage());
    return language;
}

void TDataModule_Library::ApplyLanguage(int language) {
    SetMessageDialogLanguage(language);
    InstallQtTranslations(language);
    // The file name is empty when DataModuleCreate found no translation file, and there is then no
    // language to choose.
    if (!cxLocalizer.FileName().isEmpty()) {
        const int index = cxLocalizer.IndexOfLanguage(language);
        // Indexes count from 0 here, unlike the language numbers, so the fallback 1 is the file's
        // second language.
        cxLocalizer.SetLanguageIndex(index >= 0 ? index : 1);
    }
}

void TDataModule_Library::SetEmpresa(double empresa) { execSetEmpresa(empresa); }

void TDataModule_Library::Database1AfterConnect(TDatabase& database) {
    // SET ROLE takes no bind variable, so the password is joined to the text, which is why
    // RolePasswordSetting restricts its characters. If this throws, the two calls after it do not
    // run.
    execOnDataBase(QStringLiteral("SET ROLE VELOR_USER IDENTIFIED BY ") + RolePasswordSetting());
    execOnDataBase(QStringLiteral("BEGIN VELOR.SET_NLS_PARAMETERS; END;"));
    double empresa = 1;
    if (!TryStrToFloat(database.Params.Values(QStringLiteral("DEFAULT COMPANY")).trimmed(),
                       empresa))
        empresa = 1;
    // The fallback is assigned again above, so it does not depend on what a failed conversion
    // leaves in the variable.
    execSetEmpresa(empresa);
}

QString TDataModule_Library::TranslationFilePath() {
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("traducaodevexpress.ini"));
}

void TDataModule_Library::DataModuleCreate() {
    const QString path = TranslationFilePath();
    // A missing file is an ordinary case: the localizer stays inactive.
    if (!QFileInfo(path).isFile()) return;
    cxLocalizer.LoadFromFile(path);
    cxLocalizer.SetLanguageIndex(1);
    cxLocalizer.SetActive(true);
}

QString RolePasswordSetting() {
    QString password = qEnvironmentVariable(kRoleEnv);
    // The variable wins; the file is consulted only when the variable is unset or empty.
    if (password.isEmpty()) {
        const QString file = qEnvironmentVariable(kRoleFileEnv);
        if (!file.isEmpty()) {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly))
                throw Exception(
                    QStringLiteral(
                        "Não foi possível ler o arquivo da senha da função VELOR_USER (%1)")
                        .arg(QString::fromLatin1(kRoleFileEnv)));
            // Trimming removes the line end. The variable's value is not trimmed, so a space
            // around it fails the pattern below.
            password = QString::fromUtf8(f.readLine()).trimmed();
        }
    }
    if (password.isEmpty())
        throw Exception(
            QStringLiteral("A senha da função VELOR_USER não está configurada (%1 ou %2)")
                .arg(QString::fromLatin1(kRoleEnv), QString::fromLatin1(kRoleFileEnv)));
    // For example, role_1 passes and role-1 throws.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!allowed.match(password).hasMatch())
        throw Exception(
            QStringLiteral("A senha configurada da função VELOR_USER contém caracteres inválidos"));
    return password;
}
