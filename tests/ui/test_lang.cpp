// Language dispatcher and translation components.
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Lang.h"

namespace {

// Checks that one language dispatcher retranslates the components attached to it. Each test window
// registers its texts with its own translation component, one string per language; attaching that
// component to a dispatcher applies the active language, and later changes of language reach it
// through the dispatcher. The tests then read the widgets' visible texts back. Dispatchers are
// declared before the windows that use them, so they outlive the attached components.
struct LangWindow {
    // Must stay the first member: the others are built as its children, and it deletes them, the
    // translation component included.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TSpeedButton* sair = new TSpeedButton(window.get(), QStringLiteral("&Sair"));
    QLabel* label = new QLabel(QStringLiteral("Empresa"), window.get());
    TsiLang* lang = new TsiLang(window.get());
    LangWindow() {
        window->setWindowTitle(QStringLiteral("Relatorio"));
        sair->setToolTip(QStringLiteral("Fechar a janela"));
        // The strings follow the dispatcher's order and languages count from 1, so language 3
        // takes the third string, Report.
        lang->Add(window.get(), QStringLiteral("caption"), {"Relatorio", "Reporte", "Report"});
        lang->Add(sair, QStringLiteral("caption"), {"&Sair", "&Salir", "E&xit"});
        lang->Add(sair, QStringLiteral("hint"),
                  {"Fechar a janela", "Cierre la ventana", "Close the window"});
        lang->Add(label, QStringLiteral("text"), {"Empresa", "Empresa", "Company"});
    }
    QStringList texts() const {
        return {window->windowTitle(), sair->text(), sair->toolTip(), label->text()};
    }
};

TEST(LangTest, DispatcherSwitchesEveryAttachedComponent) {
    TsiLangDispatcher dispatcher;
    EXPECT_EQ(dispatcher.NumOfLanguages(), 3);
    EXPECT_EQ(dispatcher.LangNames(), (QStringList{"Portuguese", "Spanish", "English"}));
    EXPECT_EQ(dispatcher.ActiveLanguage(), 1);
    EXPECT_EQ(dispatcher.Language(), QStringLiteral("Portuguese"));

    LangWindow a, b;
    a.lang->SetDispatcher(&dispatcher);
    b.lang->SetDispatcher(&dispatcher);
    dispatcher.SetActiveLanguage(3);
    const QStringList english{"Report", "E&xit", "Close the window", "Company"};
    EXPECT_EQ(a.texts(), english);
    EXPECT_EQ(b.texts(), english);
    EXPECT_EQ(dispatcher.Language(), QStringLiteral("English"));

    dispatcher.SetActiveLanguage(2);
    EXPECT_EQ(a.texts(), (QStringList{"Reporte", "&Salir", "Cierre la ventana", "Empresa"}));
    // The name is matched without regard to case: portuguese selects Portuguese.
    dispatcher.SetLanguage(QStringLiteral("portuguese"));
    EXPECT_EQ(b.texts(), (QStringList{"Relatorio", "&Sair", "Fechar a janela", "Empresa"}));
}

TEST(LangTest, OutOfRangeLanguageIsIgnoredAndSameLanguageDoesNothing) {
    TsiLangDispatcher dispatcher;
    LangWindow w;
    w.lang->SetDispatcher(&dispatcher);
    dispatcher.SetActiveLanguage(2);
    // Valid numbers are 1 to 3, so 0 and 4 probe just outside both ends.
    for (int bad : {0, 4, -1, 99}) {
        dispatcher.SetActiveLanguage(bad);
        EXPECT_EQ(dispatcher.ActiveLanguage(), 2) << bad;
        EXPECT_EQ(w.sair->text(), QStringLiteral("&Salir")) << bad;
    }
    // Setting the active language again does not reapply: a text changed by hand stays.
    w.sair->setText(QStringLiteral("changed"));
    dispatcher.SetActiveLanguage(2);
    EXPECT_EQ(w.sair->text(), QStringLiteral("changed"));
}

TEST(LangTest, ComponentTakesTheActiveLanguageOnAttachAndDetachesWhenDestroyed) {
    TsiLangDispatcher dispatcher;
    dispatcher.SetActiveLanguage(3);
    {
        LangWindow w;
        // The language was chosen before this call, so attaching has to apply it without waiting
        // for a change.
        w.lang->SetDispatcher(&dispatcher);
        EXPECT_EQ(w.sair->text(), QStringLiteral("E&xit"));
        EXPECT_EQ(dispatcher.ComponentCount(), 1);
    }
    // The window died with the inner scope and took its component along, which must have removed
    // itself from the dispatcher's list.
    EXPECT_EQ(dispatcher.ComponentCount(), 0);
    dispatcher.SetActiveLanguage(1);  // no dangling component is touched
    // A component whose target died skips it.
    LangWindow w;
    w.lang->SetDispatcher(&dispatcher);
    // A deleted child leaves its parent's list in Qt, so the window will not delete the label
    // again.
    delete w.label;
    dispatcher.SetActiveLanguage(2);
    // The dead label must not stop the others: the button's text still changes.
    EXPECT_EQ(w.sair->text(), QStringLiteral("&Salir"));
}

}  // namespace
