// `balancete report` on a copy of the demo database: the same report as the dialog's,
// written as PDF, workbook or PNG pages, and the input messages with nothing written.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>

#include "DialogFixture.h"
#include "tests/support/Cli.h"
#include "tests/support/Workbook.h"

using namespace dlgtest;

namespace {

class CliReport : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        openDatabase(Data::Demo);
    }
    // Runs the command line with the database and the request of March 2024; returns the
    // exit code, stdout and stderr in OUT and ERR.
    int run(QStringList args, QString* err = nullptr) {
        args = QStringList{"report", "--db", path("db.sqlite"), "--empresa", "1",
                           "--mes",  "3",    "--ano",           "2024"} +
               args;
        const testcli::Run r = testcli::balancete(args);
        if (err) *err = r.err;
        return r.exitCode;
    }
    QString path(const char* name) { return QString::fromStdString((dir / name).string()); }
};

}  // namespace

TEST_F(CliReport, PdfPngAndWorkbookOfTheSameReport) {
    QString err;
    ASSERT_EQ(run({"--filiais", "0,1", "--pdf", path("b.pdf")}, &err), 0) << err.toStdString();
    const QString text = pdfText(path("b.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("Referência: Março de 2024")));
    EXPECT_TRUE(text.contains(QStringLiteral("( 01) Boa Mesa Comércio de Alimentos Ltda")));
    EXPECT_TRUE(text.contains(QStringLiteral("0 / 1")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("Os dados deste relatório podem estar inconsistentes")));

    ASSERT_EQ(run({"--filiais", "0,1", "--png", path("pages")}, &err), 0) << err.toStdString();
    const QStringList pngs = QDir(path("pages")).entryList({"page-*.png"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(pngs.isEmpty());
    EXPECT_EQ(pngs.first(), QStringLiteral("page-001.png"));
    EXPECT_EQ(pdfInfo(path("b.pdf")).pages, pngs.size());
    EXPECT_EQ(QImage(QDir(path("pages")).filePath(pngs.first())).width(),
              qRound(210.08 / 25.4 * 150));

    ASSERT_EQ(run({"--filiais", "0,1", "--xlsx", path("b.xlsx")}, &err), 0) << err.toStdString();
    const auto book = testsupport::readWorkbook(path("b.xlsx"));
    ASSERT_EQ(book.size(), 2u);
    EXPECT_EQ(book[0].name, QString::fromUtf8("Relatório"));
    EXPECT_EQ(book[1].name, QString::fromUtf8("Conferência"));
    ASSERT_FALSE(book[0].rows.empty());
    EXPECT_EQ(book[0].at(0, 0), "CLASSIFICACAO");
    EXPECT_EQ(book[0].at(1, 0), "1");  // the first account, ATIVO
}

TEST_F(CliReport, InputErrorsWriteNothing) {
    struct Case {
        QStringList args;
        int code;
        QString message;
    };
    const Case cases[] = {
        {{"--filiais", "0,7", "--pdf", path("x.pdf")},
         1,
         "Filial (7) não cadastrada para empresa informada!"},
        {{"--pdf", path("x.pdf")}, 1, "É necessário informar a filial!"},
        {{"--filiais", "0", "--pdf", path("x.pdf"), "--xlsx", path("x.xlsx")},
         2,
         "informe uma saída"},
        {{"--filiais", "0"}, 2, "informe uma saída"},
    };
    for (const Case& c : cases) {
        QString err;
        EXPECT_EQ(run(c.args, &err), c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("x.pdf")));
        EXPECT_FALSE(QFileInfo::exists(path("x.xlsx")));
    }
}

// A folder for the pages that cannot be made says why.
TEST_F(CliReport, APagesFolderThatCannotBeMadeSaysWhy) {
    QFile plain(path("arquivo"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct {
        QString dir;
        int err;
    } cases[] = {{path("arquivo"), ENOTDIR}, {path("arquivo") + "/paginas", ENOTDIR}};
    for (const auto& c : cases) {
        QString err;
        EXPECT_EQ(run({"--filiais", "0", "--png", c.dir}, &err), 1);
        EXPECT_TRUE(err.contains(QStringLiteral("Não foi possível criar a pasta %1: %2.")
                                     .arg(c.dir, QString::fromLocal8Bit(std::strerror(c.err)))))
            << err.toStdString();
    }
}

// A writer that runs out of room (a file size limit, as a full disk would) leaves the good
// file it was to replace as it was, names the file and the reason, and leaves nothing else.
TEST_F(CliReport, AtomicExportKeepsTheOldFileWhenWritingFails) {
    struct Case {
        QString option;
        QString target;  // the file the run writes
        QString given;   // what the option names
    };
    QDir().mkpath(path("pages"));
    const Case cases[] = {
        {"--pdf", path("b.pdf"), path("b.pdf")},
        {"--xlsx", path("b.xlsx"), path("b.xlsx")},
        {"--png", QDir(path("pages")).filePath("page-001.png"), path("pages")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option.toStdString());
        QString err;
        ASSERT_EQ(run({"--filiais", "0,1", c.option, c.given}, &err), 0) << err.toStdString();
        QFile good(c.target);
        ASSERT_TRUE(good.open(QIODevice::ReadOnly));
        const QByteArray bytes = good.readAll();
        good.close();
        ASSERT_GT(bytes.size(), 4096);
        const QDir folder = QFileInfo(c.target).dir();
        const QStringList files = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);

        QProcess p;
        p.setChildProcessModifier([] {
            ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG instead
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        p.start(QStringLiteral(BALANCETE_CLI),
                QStringList{"report", "--db", path("db.sqlite"), "--empresa", "1", "--mes", "3",
                            "--ano", "2024", "--filiais", "0,1", c.option, c.given});
        ASSERT_TRUE(p.waitForFinished(120000));
        err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(
            err.contains(QStringLiteral("Não foi possível gravar o arquivo \"%1\"").arg(c.target)))
            << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(std::strerror(EFBIG)))) << err.toStdString();
        ASSERT_TRUE(good.open(QIODevice::ReadOnly));
        EXPECT_TRUE(good.readAll() == bytes) << "the old file changed";
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
    }
}

// No writer writes over the books it reads: the database file or one of the files beside
// it, named directly, through a symbolic link or through a hard link, is refused in words,
// and the books stay as they were.
TEST_F(CliReport, NoWriterWritesOverTheBooksItReads) {
    const QString db = path("db.sqlite");
    ASSERT_EQ(::symlink("db.sqlite", QFile::encodeName(path("atalho")).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(db).constData(),
                     QFile::encodeName(path("outro-nome")).constData()),
              0);
    ASSERT_EQ(::symlink("db.sqlite-wal", QFile::encodeName(path("atalho-log")).constData()), 0);
    const auto bytes = [&] {
        QFile f(db);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    ASSERT_FALSE(before.isEmpty());
    const QStringList month{"--empresa", "1", "--filiais", "0,1", "--mes", "3", "--ano", "2024"};
    const QStringList range{"--empresa", "1",       "--filiais", "0,1",
                            "--de",      "01/2024", "--ate",     "03/2024"};
    const struct {
        QStringList args;  // the target follows
        QString option;
    } writers[] = {
        {QStringList{"report", "--db", db} + month + QStringList{"--pdf"}, "--pdf"},
        {QStringList{"report", "--db", db} + month + QStringList{"--xlsx"}, "--xlsx"},
        {QStringList{"report", "--db", db} + range + QStringList{"--xlsx"}, "--xlsx"},
        {QStringList{"report", "--db", db} + range + QStringList{"--pdf"}, "--pdf"},
        {QStringList{"ecd", "--db", db, "--empresa", "1", "--ano", "2024", "--saida"}, "--saida"},
    };
    const struct {
        QString target;
        QString is;
    } targets[] = {
        {db, "o próprio banco de dados que está sendo lido"},
        {path("atalho"), "o próprio banco de dados que está sendo lido"},
        {path("outro-nome"), "o próprio banco de dados que está sendo lido"},
        {db + "-wal", "o arquivo " + db + "-wal do banco de dados que está sendo lido"},
        {path("atalho-log"), "o arquivo " + db + "-wal do banco de dados que está sendo lido"},
        {db + "-journal", "o arquivo " + db + "-journal do banco de dados que está sendo lido"},
    };
    for (const auto& w : writers)
        for (const auto& t : targets) {
            SCOPED_TRACE((w.args.join(' ') + ' ' + t.target).toStdString());
            const testcli::Run r = testcli::balancete(w.args + QStringList{t.target});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.err.contains(QStringLiteral("%1 %2: é %3").arg(w.option, t.target, t.is)))
                << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("nada foi gravado")) << r.err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(db + "-journal"));
        }
    EXPECT_TRUE(bytes() == before) << "the books changed";
    EXPECT_TRUE(QFileInfo(path("atalho")).isSymLink());
}

// With many pending closing releases the warning wraps to more lines than its designed
// box holds: the header grows, so every word of the warning lies above the column
// headings, every date is there, and no two words of the page overlap.
TEST_F(CliReport, LongClosingReleaseWarningPushesTheHeadingsDown) {
    {
        server::Builder b(*conn);
        for (int day = 1; day <= 24; ++day)
            b.addClosingRelease(
                1, QStringLiteral("2024-03-%1").arg(day, 2, 10, QLatin1Char('0')).toStdString());
    }
    QString err;
    ASSERT_EQ(run({"--filiais", "0,1", "--pdf", path("aviso.pdf")}, &err), 0) << err.toStdString();
    std::vector<PdfWord> page1;
    for (const PdfWord& w : pdfWords(path("aviso.pdf")))
        if (w.page == 1) page1.push_back(w);
    ASSERT_FALSE(page1.empty());

    auto find = [&](const QString& text) -> const PdfWord* {
        for (const PdfWord& w : page1)
            if (w.text == text) return &w;
        return nullptr;
    };
    const PdfWord* heading = find(QStringLiteral("Classificação"));
    const PdfWord* first = find(QStringLiteral("inconsistentes,"));
    const PdfWord* last = find(QStringLiteral("reprocessadas."));
    ASSERT_TRUE(heading && first && last);
    // The warning runs over three lines, all of them above the headings.
    EXPECT_GT(last->box.top() - first->box.top(), 1.5 * first->box.height());
    for (int day = 1; day <= 24; ++day) {
        const QString date = QStringLiteral("%1/03/2024").arg(day, 2, 10, QLatin1Char('0'));
        const PdfWord* w = find(date + QLatin1Char(','));
        if (!w) w = find(date);
        ASSERT_TRUE(w) << date.toStdString();
        EXPECT_LT(w->box.bottom(), heading->box.top()) << date.toStdString();
    }
    EXPECT_LT(last->box.bottom(), heading->box.top());
    // Nothing on the page overprints anything else.
    for (size_t i = 0; i < page1.size(); ++i)
        for (size_t j = i + 1; j < page1.size(); ++j) {
            const QRectF overlap = page1[i].box.intersected(page1[j].box);
            EXPECT_FALSE(overlap.width() > 0.3 && overlap.height() > 0.3)
                << page1[i].text.toStdString() << " / " << page1[j].text.toStdString();
        }
}
