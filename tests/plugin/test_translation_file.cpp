// The translation file of the grid and combo box built-in texts, read by the data
// module's creation from the host executable's folder. This executable lives in a folder
// of its own and its cases run in one process, one after the other, since they share
// that file.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include "datamodule/U_Datamodule_Library.h"
#include "forms/U_RelatorioExportar.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Localizer.h"

namespace {

class TranslationFile : public ::testing::Test {
  protected:
    void TearDown() override { QFile::remove(TDataModule_Library::TranslationFilePath()); }
    static void write(const QByteArray& text) {
        QFile f(TDataModule_Library::TranslationFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
};

const QByteArray kThreeLanguages = R"INI(
[Languages]
0=English
1=Português
2=Español

[English]
GridNoDataText=<No data to display>

[Português]
GridNoDataText=<Não há dados para exibir>
GridFilterClearButton=Limpar
ComboBoxNoItemsText=<Nenhum item>

[Español]
GridNoDataText=<No hay datos>
)INI";

TEST_F(TranslationFile, WithoutTheFileTheTextsStayAsDelivered) {
    TDataModule_Library module;
    EXPECT_FALSE(module.cxLocalizer.Active());
    EXPECT_EQ(BuiltInText(TBuiltInText::GridNoDataText), QStringLiteral("<No data to display>"));
}

TEST_F(TranslationFile, TheSecondLanguageOfTheFileIsApplied) {
    write(kThreeLanguages);
    {
        TDataModule_Library module;
        EXPECT_TRUE(module.cxLocalizer.Active());
        EXPECT_EQ(module.cxLocalizer.Language(), QStringLiteral("Português"));
        EXPECT_EQ(BuiltInText(TBuiltInText::GridNoDataText),
                  QStringLiteral("<Não há dados para exibir>"));
        EXPECT_EQ(BuiltInText(TBuiltInText::GridFilterClearButton), QStringLiteral("Limpar"));
        EXPECT_EQ(BuiltInText(TBuiltInText::ComboBoxNoItemsText), QStringLiteral("<Nenhum item>"));
        // A text the language leaves out keeps its delivered text.
        EXPECT_EQ(BuiltInText(TBuiltInText::GridGroupByBoxCaption),
                  DefaultBuiltInText(TBuiltInText::GridGroupByBoxCaption));
    }
    // Freeing the data module gives the controls their own texts back.
    EXPECT_EQ(BuiltInText(TBuiltInText::GridNoDataText), QStringLiteral("<No data to display>"));
}

TEST_F(TranslationFile, AFileWithOneLanguageSelectsThatOne) {
    write("[Languages]\n0=Português\n[Português]\nGridNoDataText=<Sem dados>\n");
    TDataModule_Library module;
    EXPECT_EQ(module.cxLocalizer.LanguageIndex(), 0);
    EXPECT_EQ(BuiltInText(TBuiltInText::GridNoDataText), QStringLiteral("<Sem dados>"));
}

TEST_F(TranslationFile, AFileWithoutLanguagesChangesNothing) {
    write("; vazio\n");
    TDataModule_Library module;
    EXPECT_EQ(BuiltInText(TBuiltInText::GridNoDataText), QStringLiteral("<No data to display>"));
}

// The grids and the combo box read the texts: an empty grid shows the "no data" line of
// the active language, and the line follows the module's language as DBSync sets it.
TEST_F(TranslationFile, ControlsShowTheTextsOfTheModulesLanguage) {
    write(kThreeLanguages);
    TDataModule_Library module;
    QStandardItemModel rows(0, 2);
    QTableView grid;
    grid.setModel(&rows);
    ShowNoDataText(&grid);
    grid.resize(300, 120);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    auto* line = grid.viewport()->findChild<QLabel*>(QStringLiteral("NoDataText"));
    ASSERT_NE(line, nullptr);
    struct Case {
        int language;
        const char* text;
    } cases[] = {
        {2, "<No hay datos>"}, {3, "<No data to display>"}, {1, "<Não há dados para exibir>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        module.ApplyLanguage(c.language);
        rows.appendRow({new QStandardItem(QStringLiteral("1")), new QStandardItem});
        EXPECT_FALSE(line->isVisible()) << "a grid with rows shows them only";
        rows.removeRows(0, rows.rowCount());
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->text(), QString::fromUtf8(c.text));
        EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(line->text()), line->width());
    }
    TF_RelatorioExportar exportar;
    exportar.cxComboFormaExportar->clear();
    EXPECT_EQ(exportar.cxComboFormaExportar->placeholderText(), QStringLiteral("<Nenhum item>"));
}

}  // namespace
