// The module's lifecycle through its exports: load, DBSync on the host's connection,
// the trial balance window in both modes with the clock check, exception routing and
// LibExit, driven in-process with real windows and events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "datamodule/U_Datamodule_Library.h"
#include "errors/U_Erro.h"
#include "forms/C_Print_Form5.h"
#include "module/Balancete.h"
#include "platform/db/DB.h"
#include "platform/db/SqliteEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/Lang.h"
#include "tests/plugin/Fixture.h"

using namespace plugintest;

namespace {

// The expected texts are in Portuguese, which is language 1; the clock tests add no language row,
// so the module uses it.
const QString kClockWarning =
    QStringLiteral("Data/hora do servidor é muito diferente do computador local.");
const QString kTitle = QStringLiteral("Balancete");

// Counts the showings of trial balance windows.
class ShowCounter : public QObject {
  public:
    // A filter on the application object sees the events of all its objects, so a window that is
    // shown and hidden again within a call is still counted.
    ShowCounter() { qApp->installEventFilter(this); }
    ~ShowCounter() override { qApp->removeEventFilter(this); }
    int shows = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* form = qobject_cast<TForm*>(watched);
            // Compared by caption, so other windows of the module do not count; the caption has to
            // be set before the window is shown.
            if (form && form->Caption() == kTitle) ++shows;
        }
        return false;
    }
};

// Fixture that plays the host: it owns the connection and the engine, loads the module and gives
// tests the handle for DBSync. Dialogs are answered through DialogSeam, so no box waits for a
// user. The local clock and the responders are global and would outlive a test if TearDown did not
// clear them.
class Spine : public ::testing::Test {
  protected:
    void SetUp() override {
        host = makeDatabase();
        hostEngine = std::make_unique<db::SqliteConnection>(*host);
        host->exec("SELECT VELOR_PKG_VELOR_SET_EMPRESA(1)");
        // The list of shown messages is shared between tests, and several checks expect it to be
        // empty or to hold one entry.
        DialogSeam::ClearMessages();
        DialogSeam::SetMessageResponder([](const ShownMessage&) { return static_cast<int>(mrOk); });
        InitializeLibrary();
    }
    void TearDown() override {
        // The module goes first, while the host's connection it may have adopted still exists.
        FinalizeLibrary();
        SetLocalClock(nullptr);
        DialogSeam::SetMessageResponder(nullptr);
        DialogSeam::SetModalResponder(nullptr);
    }
    std::uintptr_t handle() const { return reinterpret_cast<std::uintptr_t>(hostEngine.get()); }
    TDatabase& database() const { return DataModule_Library->Database1; }
    int language() const { return DataModule_Library->siLangDispatcher_Main.ActiveLanguage(); }

    // A translated label, as a window of the module attaches one to the dispatcher.
    struct Translated {
        // Declared before lang, so it is destroyed after the object that refers to it.
        QLabel label{QStringLiteral("Saldo Anterior")};
        TsiLang lang;
        Translated() {
            // The texts stand in the order of the language numbers 1, 2 and 3.
            lang.Add(&label, QStringLiteral("caption"),
                     {QStringLiteral("Saldo Anterior"), QStringLiteral("Saldo Previo"),
                      QStringLiteral("Previous Balance")});
            lang.SetDispatcher(&DataModule_Library->siLangDispatcher_Main);
        }
    };
    QStringList params() const { return database().Params.Lines(); }

    // Fixes both clocks: the server at SERVER seconds, the local computer OFFSET seconds later.
    void setClocks(std::int64_t server, std::int64_t offset) {
        // Both clocks stand still, so the difference is exactly the offset however long the test
        // takes. The server side is in seconds, the local side in days: noon is 25569 + 1773144000
        // / 86400 = 46091.5, and an offset of 10800 makes it 46091.625.
        host->setClock([server] { return server; });
        SetLocalClock([server, offset] { return dayCount(server + offset); });
    }

    std::unique_ptr<server::Connection> host;

    // Declared after host, so it is destroyed before the connection it wraps.
    std::unique_ptr<db::SqliteConnection> hostEngine;  // the handle DBSync takes
};

// 2026-03-10 12:00:00 as server-local seconds since the epoch.
constexpr std::int64_t kNoon = 1773144000;

TEST_F(Spine, LoadCreatesTheSharedObjectsHiddenAndSetsTheDateFormat) {
    // SetUp has already loaded the module; it is unloaded and the format spoiled so that the check
    // sees this load do the work.
    FinalizeLibrary();
    FormatSettings().ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    InitializeLibrary();
    EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("dd/mm/yyyy"));
    ASSERT_NE(DataModule_Library, nullptr);
    ASSERT_NE(F_Erro, nullptr);
    EXPECT_FALSE(F_Erro->isVisible());
    EXPECT_EQ(language(), 1);
    EXPECT_FALSE(database().Connected());
    EXPECT_EQ(database().Params.Values(QStringLiteral("DEFAULT COMPANY")), QStringLiteral("1"));
    EXPECT_EQ(TDatabase::FindDatabase(QStringLiteral("data_base")), &database());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}

TEST_F(Spine, DBSyncConsumesTheModulesSettingsRowsIntoTheParameterList) {
    host->exec("SELECT VELOR_PKG_VELOR_SET_EMPRESA(1)");
    // The last argument decides the reading order, not the order of insertion: LANGUAGE=3 has 1
    // and so comes first. The mark *BDE* is taken out of the name at both ends. A NULL value
    // becomes an empty one, and a name that holds the mark only further on is not the module's row
    // and stays in the table.
    addSetting(*host, QStringLiteral("*BDE*DEFAULT COMPANY"), QStringLiteral("7"), 2);
    addSetting(*host, QStringLiteral("*BDE*LANGUAGE*BDE*"), QStringLiteral("3"), 1);
    addSetting(*host, QStringLiteral("*BDE*USER NAME"), std::nullopt, 3);
    addSetting(*host, QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("2"), 4);
    addSetting(*host, QStringLiteral("OUTRO*BDE*LANGUAGE"), QStringLiteral("9"), 0);
    Translated translated;

    DBSync(0xDEADBEEF, handle(), 0xFFFFFFFF);

    // Duplicates are kept in the list, and the first one counts, which is why the language is 3
    // and not 2.
    EXPECT_EQ(params(),
              (QStringList{"LANGUAGE=3", "DEFAULT COMPANY=7", "USER NAME=", "LANGUAGE=2"}));
    EXPECT_EQ(language(), 3);
    EXPECT_EQ(translated.label.text(), QStringLiteral("Previous Balance"));
    EXPECT_EQ(settingNames(*host), QStringList{"OUTRO*BDE*LANGUAGE"});
    EXPECT_TRUE(database().Connected());
    EXPECT_EQ(database().Connection(), hostEngine.get());
    EXPECT_TRUE(Application().HasMainWindow());
    EXPECT_TRUE(Application().HasOnException());
    // Adopting the host's connection runs no after-connect: the company stays the host's.
    EXPECT_EQ(scalar(*host, "SELECT VELOR_PKG_VELOR_GET_EMPRESA()"), "1");
}

TEST_F(Spine, EverySyncReadsTheSettingsAgainAndClosesOpenDatasets) {
    addSetting(*host, QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 1);
    Translated translated;
    DBSync(0, handle(), 0);
    ASSERT_EQ(params(), QStringList{"LANGUAGE=3"});
    ASSERT_EQ(translated.label.text(), QStringLiteral("Previous Balance"));

    TQuery open;
    open.SQL.Add(QStringLiteral("select 1 as um from dual"));
    open.Open();
    ASSERT_TRUE(open.Active());

    DBSync(0, handle(), 0);  // the rows are gone: empty list
    EXPECT_EQ(params(), QStringList{});
    // With no LANGUAGE entry the language falls back to 1 rather than staying at 3, and the
    // dispatcher passes the change on to the label.
    EXPECT_EQ(language(), 1);
    EXPECT_EQ(translated.label.text(), QStringLiteral("Saldo Anterior"));
    // A sync closes open queries even when the same handle comes back, so results must not be kept
    // across it.
    EXPECT_FALSE(open.Active());

    addSetting(*host, QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("2"), 1);
    DBSync(0, handle(), 0);
    EXPECT_EQ(params(), QStringList{"LANGUAGE=2"});
    EXPECT_EQ(translated.label.text(), QStringLiteral("Saldo Previo"));
    EXPECT_TRUE(settingNames(*host).isEmpty());
}

TEST_F(Spine, AFailedSyncLeavesTheParameterListAsItWas) {
    addSetting(*host, QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 1);
    DBSync(0, handle(), 0);

    // A handle of another client session is refused.
    auto other = makeDatabase(":memory:", "Outra");
    db::SqliteConnection otherEngine(*other);
    // A refused handle leaves the list and the language of the first sync in force.
    EXPECT_THROW(DBSync(0, reinterpret_cast<std::uintptr_t>(&otherEngine), 0), EDatabaseError);
    EXPECT_EQ(params(), QStringList{"LANGUAGE=3"});
    EXPECT_EQ(language(), 3);

    // The settings table cannot be read: the component stays on the adopted handle.
    host->exec("DROP TABLE temp.VELOR_VELOR_SESSION");
    // Here the handle is accepted and the read fails afterwards, so the list must not be touched
    // until the rows have been read.
    EXPECT_THROW(DBSync(0, handle(), 0), std::exception);
    EXPECT_EQ(params(), QStringList{"LANGUAGE=3"});
    EXPECT_EQ(language(), 3);
    EXPECT_TRUE(database().Connected());
    EXPECT_EQ(database().Connection(), hostEngine.get());
}

TEST_F(Spine, LibExitFreesTheSharedObjectsAndLeavesTheHostsConnectionOpen) {
    DBSync(0, handle(), 0);
    // Set after the sync to a company the module did not choose, so a reset during LibExit would
    // show.
    host->exec("SELECT VELOR_PKG_VELOR_SET_EMPRESA(7)");

    // TearDown calls FinalizeLibrary once more after this, on a module already gone.
    LibExit(1, 2, 3);

    EXPECT_EQ(DataModule_Library, nullptr);
    EXPECT_EQ(F_Erro, nullptr);
    EXPECT_EQ(TDatabase::FindDatabase(QStringLiteral("Data_Base")), nullptr);
    EXPECT_EQ(Application().FormCount(), 0);
    EXPECT_FALSE(Application().HasOnException());
    EXPECT_EQ(scalar(*host, "SELECT VELOR_PKG_VELOR_GET_EMPRESA()"), "7");
    // The functions the module registered on the host's connection keep working: their
    // code lives in a library the host keeps loaded, not in the module.
    EXPECT_EQ(
        scalar(*host,
               "SELECT SUM(v) FROM (SELECT 0.10 v UNION ALL SELECT 0.20 UNION ALL SELECT -0.30)"),
        "0.0");
    // SQLite's own UPPER changes only ASCII letters and would give AçãO. The sum above tests the
    // same thing: added as plain doubles, 0.1 + 0.2 - 0.3 leaves about 5.6e-17.
    EXPECT_EQ(scalar(*host, "SELECT UPPER('ação')"), "AÇÃO");
    addSetting(*host, QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("1"), 1);
    EXPECT_EQ(scalar(*host, "SELECT count(*) FROM VELOR_VELOR_SESSION"), "1");
}

struct ClockCase {
    const char* name;
    std::int64_t localMinusServer;  // seconds
    bool opens;
};

class ClockCheck : public Spine, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockCheck, ModalWindowOpensOnlyWithinThreeHoursOfTheServer) {
    DBSync(0, handle(), 0);
    setClocks(kNoon, GetParam().localMinusServer);
    ShowCounter counter;
    // Turns null when the window is destroyed, which is how the test learns that a modal window is
    // freed and not merely closed.
    QPointer<QWidget> shown;
    bool wasVisible = false;
    DialogSeam::SetModalResponder([&](QWidget* window) {
        shown = window;
        // Has to be noted here, as the window no longer exists when the call returns.
        wasVisible = window->isVisible();
        window->close();  // the frame's close button
    });
    const int formsBefore = Application().FormCount();

    Ex_F_RelBalancete(0, 1, 0);

    EXPECT_EQ(Application().FormCount(), formsBefore);  // freed in both cases
    if (GetParam().opens) {
        EXPECT_TRUE(wasVisible);
        EXPECT_TRUE(shown.isNull());
        EXPECT_EQ(counter.shows, 1);
        EXPECT_TRUE(DialogSeam::Messages().empty())
            << DialogSeam::Messages().front().text.toStdString();
    } else {
        // Beyond the limit no trial balance window is shown, not even for a moment; the user gets
        // one warning with OK alone.
        EXPECT_EQ(counter.shows, 0);
        ASSERT_EQ(DialogSeam::Messages().size(), 1u);
        EXPECT_EQ(DialogSeam::Messages()[0].text, kClockWarning);
        EXPECT_EQ(DialogSeam::Messages()[0].type, mtWarning);
        EXPECT_EQ(DialogSeam::Messages()[0].buttons, static_cast<int>(mbOK));
    }
}

// Three hours are 10800 seconds or 0.125 of a day. The limit itself still opens, one second more
// does not, in either direction.
INSTANTIATE_TEST_SUITE_P(Bounds, ClockCheck,
                         ::testing::Values(ClockCase{"Same", 0, true},
                                           ClockCase{"ThreeHoursAhead", 10800, true},
                                           ClockCase{"ThreeHoursBehind", -10800, true},
                                           ClockCase{"ThreeHoursOneSecondAhead", 10801, false},
                                           ClockCase{"ThreeHoursOneSecondBehind", -10801, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClockComparison, ComparesToTheMillisecondWithoutFloatingResidue) {
    // Day counts late in the calendar carry residue in their last bits.
    const double server = dayCount(kNoon) + 0.125;
    EXPECT_FALSE(ClocksTooFarApart(server, server - 0.125));
    EXPECT_FALSE(ClocksTooFarApart(server - 0.125, server));
    // A day has 86400000 milliseconds, so this is two milliseconds past the three hours, enough to
    // survive rounding to whole milliseconds.
    EXPECT_TRUE(ClocksTooFarApart(server, server - 0.125 - 2.0 / 86400000.0));
    EXPECT_TRUE(ClocksTooFarApart(server, server + 0.125 + 2.0 / 86400000.0));
}

struct FlagCase {
    const char* name;
    std::uintptr_t flag;
    bool modal;
};

class ModalFlag : public Spine, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(ModalFlag, OnlyTheLowByteCounts) {
    DBSync(0, handle(), 0);
    setClocks(kNoon, 0);
    int modalCalls = 0;
    DialogSeam::SetModalResponder([&](QWidget* window) {
        ++modalCalls;
        window->close();  // the frame's close button
    });
    const int formsBefore = Application().FormCount();

    // The outer arguments are filled with ones to show that they do not influence the mode.
    Ex_F_RelBalancete(0xFFFFFFFF, GetParam().flag, 0xFFFFFFFF);

    if (GetParam().modal) {
        EXPECT_EQ(modalCalls, 1);
        EXPECT_EQ(Application().FormCount(), formsBefore);
    } else {
        EXPECT_EQ(modalCalls, 0);
        EXPECT_EQ(Application().FormCount(), formsBefore + 1);
        ASSERT_NE(F_RelBalancete, nullptr);
        EXPECT_TRUE(F_RelBalancete->isVisible());
        EXPECT_EQ(F_RelBalancete->Caption(), kTitle);
    }
}

// 256 is 0x100, whose low byte is 0, so it is modeless although the number is not zero; 257 is
// 0x101 with low byte 1 and is modal.
INSTANTIATE_TEST_SUITE_P(Flags, ModalFlag,
                         ::testing::Values(FlagCase{"Zero", 0, false}, FlagCase{"One", 1, true},
                                           FlagCase{"Two", 2, true}, FlagCase{"Byte255", 255, true},
                                           FlagCase{"Word256", 256, false},
                                           FlagCase{"Word257", 257, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Spine, ModelessModeReadsTheServerClockButNeverComparesIt) {
    DBSync(0, handle(), 0);
    setClocks(kNoon, 10 * 3600);
    Ex_F_RelBalancete(0, 0, 0);
    EXPECT_TRUE(F_RelBalancete->isVisible());
    EXPECT_TRUE(DialogSeam::Messages().empty());

    // Without a connection the server clock cannot be read: the error reaches the host
    // and the window made before it stays with the application object, unshown.
    LibExit(0, 0, 0);
    // The freshly loaded module has had no DBSync, so it has no connection to ask.
    InitializeLibrary();
    const int formsBefore = Application().FormCount();
    EXPECT_THROW(Ex_F_RelBalancete(0, 0, 0), std::exception);
    EXPECT_EQ(Application().FormCount(), formsBefore + 1);
    EXPECT_FALSE(F_RelBalancete->isVisible());
}

TEST_F(Spine, TheTrialBalanceWindowSpeaksTheLanguageOfTheSettings) {
    addSetting(*host, QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 1);
    DBSync(0, handle(), 0);
    setClocks(kNoon, 0);
    Ex_F_RelBalancete(0, 0, 0);
    auto* english = qobject_cast<TF_Print_Form5*>(F_RelBalancete);
    ASSERT_TRUE(english);
    EXPECT_EQ(english->B_Visualiza->text(), QStringLiteral("&View"));

    addSetting(*host, QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("1"), 1);
    DBSync(0, handle(), 0);
    // The window made under the first sync is still open and is translated in place.
    EXPECT_EQ(english->B_Visualiza->text(), QStringLiteral("&Visualiza"));
    english->close();
}

TEST_F(Spine, TwoModelessCallsGiveTwoWindowsAndClosingOneNeverEndsTheHost) {
    DBSync(0, handle(), 0);
    setClocks(kNoon, 0);
    Ex_F_RelBalancete(0, 0, 0);
    // F_RelBalancete holds only the latest window, so the first has to be remembered before the
    // second call. QPointer also shows later whether a window was freed.
    QPointer<TForm> first = F_RelBalancete;
    Ex_F_RelBalancete(0, 0, 0);
    QPointer<TForm> second = F_RelBalancete;
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());

    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    bool loopRanToItsEnd = false;
    // Both closes run inside the event loop, where Qt could end it after the last window. If that
    // happened, exec would return before the 300 ms timer and loopRanToItsEnd would stay false.
    QTimer::singleShot(0, [&] {
        second->close();
        first->close();
    });
    QTimer::singleShot(300, [&] {
        loopRanToItsEnd = true;
        QCoreApplication::exit(0);
    });
    QApplication::exec();

    EXPECT_TRUE(loopRanToItsEnd);
    EXPECT_EQ(lastClosed.count(), 0);
    ASSERT_TRUE(first && second);  // hidden, not freed
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
}

TEST_F(Spine, ExceptionsOfWindowHandlersReachTheInstalledHandlerButSilentAbortsNever) {
    DBSync(0, handle(), 0);
    setClocks(kNoon, 0);
    Ex_F_RelBalancete(0, 0, 0);
    auto* failing = new QPushButton(QStringLiteral("Falha"), F_RelBalancete);
    auto* aborting = new QPushButton(QStringLiteral("Aborta"), F_RelBalancete);
    aborting->move(0, 40);
    QObject::connect(failing, &QPushButton::clicked, Guarded([](bool) {
                         throw EDatabaseError(QStringLiteral("ORA-00942: a tabela não existe"));
                     }));
    QObject::connect(aborting, &QPushButton::clicked, Guarded([](bool) { Abort(); }));
    // Children added to a window that is already visible stay hidden until they are shown.
    failing->show();
    aborting->show();

    QStringList shown;
    DialogSeam::SetModalResponder([&](QWidget* w) {
        shown << w->objectName();
        if (auto* form = qobject_cast<TForm*>(w)) form->SetModalResult(mrOk);
    });
    // The aborting button goes first, while both lists are still empty, so anything it reported
    // would be seen.
    QTest::mouseClick(aborting, Qt::LeftButton);
    EXPECT_TRUE(DialogSeam::Messages().empty());
    EXPECT_TRUE(shown.isEmpty());

    // The error window shows it, keeping the raw message as technical information.
    QTest::mouseClick(failing, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{"F_Erro"});
    ASSERT_NE(F_Erro, nullptr);
    EXPECT_EQ(F_Erro->MensagemTecnica(), QStringLiteral("ORA-00942: a tabela não existe"));
    EXPECT_TRUE(DialogSeam::Messages().empty());
}

}  // namespace

namespace {

struct LanguageCase {
    int language;
    const char* caption;  // of a confirmation box
    const char* yes;
    const char* no;
    const char* save;   // the accept button of Qt's file dialog in save mode
    const char* title;  // and its title
};

// What a real message box and a real Qt file dialog show: the caption and button texts.
struct BoxSeen {
    QString caption;
    QStringList buttons;
};

std::pair<QString, QString> fileDialogTexts() {
    QFileDialog dialog;
    // A native dialog has no Qt button box to search. The dialog is never shown; only its widgets
    // are read.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QAbstractButton* save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
    // Without a save button the text is empty, which then fails the comparison instead of
    // crashing.
    return {save ? save->text() : QString(), dialog.windowTitle()};
}

class Languages : public Spine, public ::testing::WithParamInterface<LanguageCase> {};

}  // namespace

TEST_P(Languages, MessageBoxesAndQtDialogsFollowTheLanguageUntilTheModuleGoes) {
    const LanguageCase c = GetParam();
    addSetting(*host, QStringLiteral("*BDE*LANGUAGE"), QString::number(c.language), 1);
    DBSync(0, handle(), 0);
    ASSERT_EQ(language(), c.language);

    // Removes the automatic answer from SetUp, so that a real message box appears.
    DialogSeam::SetMessageResponder(nullptr);
    BoxSeen seen;
    // Queued before MessageDlg, which blocks in its own event loop; the timer fires there and
    // finds the open box. The texts are taken before the click closes it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.caption = box->windowTitle();
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QString::fromUtf8(c.no)) b->click();
    });
    const int answer =
        MessageDlg(QStringLiteral("Deseja continuar?"), mtConfirmation, mbYes | mbNo);
    EXPECT_EQ(answer, mrNo);
    EXPECT_EQ(seen.caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(seen.buttons, (QStringList{QString::fromUtf8(c.yes), QString::fromUtf8(c.no)}));

    const auto [save, title] = fileDialogTexts();
    EXPECT_EQ(save, QString::fromUtf8(c.save));
    EXPECT_EQ(title, QString::fromUtf8(c.title));

    // Released by the host: Qt's own English and the Portuguese boxes come back.
    LibExit(0, 0, 0);
    EXPECT_EQ(fileDialogTexts(),
              std::make_pair(QStringLiteral("&Save"), QStringLiteral("Save As")));
    // This setting can still be read after the module is gone, so LibExit has to put it back to 1.
    EXPECT_EQ(MessageDialogLanguage(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Module, Languages,
    ::testing::Values(LanguageCase{1, "Confirmação", "Sim", "Não", "&Salvar", "Salvar como"},
                      LanguageCase{2, "Confirmar", "&Sí", "&No", "&Guardar", "Guardar como"},
                      LanguageCase{3, "Confirm", "Yes", "No", "&Save", "Save As"}));
