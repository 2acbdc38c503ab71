// What the four lookup dialogs share through their base window: the module's white tool bar
// (the same panel as the base windows and the report dialog base), the buttons on it, Esc
// and the grid's F3 from the shared menus, and the query closed on every way out of Open
// and when a dialog goes while its query is open.
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include "LookupFixture.h"
#include "forms/C_Form5.h"
#include "forms/C_Print_Form5.h"
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal2.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/C_PesquisaGlobal5Report.h"
#include "platform/core/Exception.h"

namespace {

const QString kCompanies = QStringLiteral(
    "SELECT CODIGO_EMPRESA \"Código\", RAZAO_SOCIAL \"Nome\" FROM VELOR_FIS.EMPRESA "
    "ORDER BY CODIGO_EMPRESA");

// One lookup dialog: how to make it and how to run its Open over the companies with a
// result column, as its caller would. Open's answer comes back as text ("null" for none).
struct Kind {
    const char* name;
    std::function<TF_PesquisaBase*()> make;
    std::function<QString(TF_PesquisaBase*, int resultField)> open;
};

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

QString text(const QVariant& v) { return v.isValid() ? v.toString() : QStringLiteral("null"); }

const Kind kKinds[] = {
    {"F_PesquisaGlobal5", [] { return Application().CreateForm<TF_PesquisaGlobal5>(); },
     [](TF_PesquisaBase* d, int field) {
         return text(static_cast<TF_PesquisaGlobal5*>(d)->Open(kCompanies, field, 2, 3,
                                                               pgWordSearch, QString()));
     }},
    {"F_PesquisaGlobal2", [] { return Application().CreateForm<TF_PesquisaGlobal2>(); },
     [](TF_PesquisaBase* d, int field) {
         return text(
             static_cast<TF_PesquisaGlobal2*>(d)->Open(kCompanies, field, 2, 1, pgWordSearch));
     }},
    {"F_PesquisaGlobal", [] { return Application().CreateForm<TF_PesquisaGlobal>(); },
     [](TF_PesquisaBase* d, int field) {
         auto* dlg = static_cast<TF_PesquisaGlobal*>(d);
         dlg->Query->SQL.Assign(
             {QStringLiteral("SELECT * FROM (") + kCompanies + QStringLiteral(")"),
              QStringLiteral("WHERE UPPER(\"Nome\") LIKE :WordSearch")});
         dlg->ResultField = field;
         dlg->WordSearch = true;
         return text(dlg->Open());
     }},
    {"F_PesquisaGlobal5Report", [] { return Application().CreateForm<TF_PesquisaGlobal5Report>(); },
     [](TF_PesquisaBase* d, int field) {
         auto* dlg = static_cast<TF_PesquisaGlobal5Report*>(d);
         dlg->parametrosPesquisa.Sql = kCompanies;
         dlg->parametrosPesquisa.ResultField = field;
         const std::optional<QStringList> chosen = dlg->Open();
         return chosen ? chosen->join(QLatin1Char(',')) : QStringLiteral("null");
     }},
};

struct LookupBaseTest : LookupTest, ::testing::WithParamInterface<Kind> {
    void SetUp() override {
        LookupTest::SetUp();
        exec(
            "INSERT INTO VELOR_FIS_EMPRESA(CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES"
            "(1, 'Alfa Ltda'), (2, 'Beta Ltda'), (3, 'Gama S.A.');");
    }
    bool QueryRegistered(TQuery* query) const {
        const std::vector<TDataSet*> open = database->DataSets();
        return std::find(open.begin(), open.end(), query) != open.end();
    }
    // The grid that shows the rows.
    static QAbstractItemView* Grid(TF_PesquisaBase* dlg) {
        if (dlg->DBGrid1) return dlg->DBGrid1;
        return static_cast<TF_PesquisaGlobal5Report*>(dlg)->cxGrid1;
    }
};

// Where a child stands in its window.
QRect InWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// The tool bar panel's parts, as every window with the white bar lays them out.
void ExpectWhiteToolBar(QWidget* window, const char* name) {
    SCOPED_TRACE(name);
    auto* panel = window->findChild<QWidget*>(QStringLiteral("Panel_ToolBar"));
    auto* top = window->findChild<QWidget*>(QStringLiteral("Panel_TopToolBar"));
    auto* bar = window->findChild<QWidget*>(QStringLiteral("ToolBar1"));
    auto* bevel = window->findChild<QFrame*>(QStringLiteral("Bevel_Panel"));
    ASSERT_TRUE(panel && top && bar && bevel);
    EXPECT_EQ(InWindow(panel), QRect(0, 0, window->width(), 37));
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(panel->autoFillBackground());
    EXPECT_EQ(InWindow(top), QRect(0, 0, window->width(), 5));
    EXPECT_EQ(InWindow(bar), QRect(0, 5, window->width(), 29));
    EXPECT_EQ(InWindow(bevel), QRect(0, 34, window->width(), 3));
    EXPECT_EQ(bevel->frameShape(), QFrame::HLine);
}

}  // namespace

TEST_P(LookupBaseTest, ToolBarIsTheModulesWhiteBarWithItsButtons) {
    const Kind& kind = GetParam();
    TF_PesquisaBase* dlg = kind.make();
    // The visible controls of ToolBar1, left to right, with their left edge and width.
    struct Place {
        QString name;
        int left;
        int width;
        bool operator==(const Place&) const = default;
    };
    std::vector<Place> places;
    OnModal([&](QWidget* window) {
        ExpectWhiteToolBar(window, kind.name);
        for (QWidget* w : dlg->ToolBar1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isVisible()) places.push_back({w->objectName(), w->x(), w->width()});
        }
        std::sort(places.begin(), places.end(),
                  [](const Place& a, const Place& b) { return a.left < b.left; });
        EXPECT_TRUE(dlg->B_Tabela->isHidden());
        EXPECT_EQ(dlg->B_Tabela->text(), QStringLiteral("&Tabela"));
        for (TSpeedButton* b : {dlg->B_OK, dlg->B_Cancela, dlg->B_Localiza}) {
            if (!b) continue;
            EXPECT_EQ(b->size(), QSize(65, 26)) << b->objectName().toStdString();
            EXPECT_TRUE(b->font().bold());
            EXPECT_EQ(b->palette().color(QPalette::ButtonText), QColor(0, 0, 128));
        }
        if (dlg->B_Localiza) {
            EXPECT_FALSE(dlg->B_Localiza->isEnabled());
        }
        window->close();
    });
    kind.open(dlg, 1);

    const QString name = QString::fromLatin1(kind.name);
    std::vector<Place> expected{{QStringLiteral("B_OK"), 0, 65},
                                {QStringLiteral("B_Cancela"), 65, 65}};
    if (name == QLatin1String("F_PesquisaGlobal2") ||
        name == QLatin1String("F_PesquisaGlobal5Report"))
        expected.push_back({QStringLiteral("ToolButton1"), 130, 8});
    if (name == QLatin1String("F_PesquisaGlobal5"))
        expected.push_back({QStringLiteral("B_Localiza"), 130, 65});
    if (name == QLatin1String("F_PesquisaGlobal5Report"))
        expected.push_back({QStringLiteral("B_Localiza"), 138, 65});
    ASSERT_EQ(places.size(), expected.size());
    for (size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(places[i].name, expected[i].name);
        EXPECT_EQ(places[i].left, expected[i].left) << expected[i].name.toStdString();
        EXPECT_EQ(places[i].width, expected[i].width) << expected[i].name.toStdString();
    }
}

TEST_P(LookupBaseTest, EscAndTheGridsKeysComeFromTheSharedMenus) {
    const Kind& kind = GetParam();
    TF_PesquisaBase* dlg = kind.make();
    int shown = 0;
    // F3 in the grid searches: the case-sensitive value matches nothing, so the grid
    // empties; Esc then cancels.
    OnModal([&](QWidget*) {
        ++shown;
        QAbstractItemView* grid = Grid(dlg);
        EXPECT_EQ(Column(*dlg->Query, 0).size(), 3);
        dlg->Word_Search->setText(QStringLiteral("zzz"));
        grid->setFocus();
        Key(grid, Qt::Key_F3);
        EXPECT_EQ(Column(*dlg->Query, 0).size(), 0);
        Key(grid, Qt::Key_Escape);
    });
    EXPECT_EQ(kind.open(dlg, 1), QStringLiteral("null"));
    // Enter in the grid accepts the row clicked.
    dlg->Word_Search->clear();
    OnModal([&](QWidget*) {
        ++shown;
        QAbstractItemView* grid = Grid(dlg);
        grid->setFocus();
        // Every row shown, as the grid reads them when scrolled.
        while (grid->model()->canFetchMore({})) grid->model()->fetchMore({});
        ClickCell(grid, 1, 1);
        Key(grid, Qt::Key_Return);
    });
    EXPECT_EQ(kind.open(dlg, 1), QStringLiteral("2"));
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(QueryRegistered(dlg->Query.get()));
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
}

TEST_P(LookupBaseTest, QueryIsClosedOnEveryWayOutAndWhenTheDialogGoes) {
    const Kind& kind = GetParam();
    TF_PesquisaBase* dlg = kind.make();
    const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> ways = {
        {"OK", [&](QWidget*) { dlg->B_OK->click(); }},
        {"Cancela", [&](QWidget*) { dlg->B_Cancela->click(); }},
        {"closing the window", [](QWidget* window) { window->close(); }},
    };
    for (const auto& [way, script] : ways) {
        OnModal([&](QWidget* window) {
            EXPECT_TRUE(QueryRegistered(dlg->Query.get())) << way;
            script(window);
        });
        // A result column outside the result fails after the user accepted.
        try {
            kind.open(dlg, 9);
        } catch (const Exception&) {
        }
        EXPECT_FALSE(dlg->Query->Active()) << way;
        EXPECT_FALSE(QueryRegistered(dlg->Query.get())) << way;
    }
    // A dialog freed while its query is open closes it first (its grid and model still
    // read it until they go).
    dlg->Query->SQL.Assign({kCompanies});
    dlg->Query->Open();
    ASSERT_TRUE(QueryRegistered(dlg->Query.get()));
    TQuery* query = dlg->Query.get();
    Application().ReleaseForm(dlg);
    EXPECT_FALSE(QueryRegistered(query));
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lookups, LookupBaseTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param.name);
                         });

// The report dialog base and the tool windows build the same bar as the lookups.
TEST_F(LookupTest, BaseWindowsShareTheWhiteToolBar) {
    auto* print = Application().CreateForm<TF_Print_Form5>();
    auto* single = Application().CreateForm<TF_Single_Form5>();
    for (TForm* window : std::initializer_list<TForm*>{print, single}) {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ExpectWhiteToolBar(window, window->metaObject()->className());
        window->hide();
    }
}
