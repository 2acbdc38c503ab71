// The dialog on a database shared with other programs, and on one this user may only
// read: a preview never holds off another program's posting; on a read-only database the
// preview, the printer and both exports work, and the page write-back says why the page
// number was not recorded.
#include <unistd.h>

#include <QProcess>
#include <set>

#include "DialogFixture.h"

using namespace dlgtest;

namespace {

// Another program posts an entry of company 1 (Caixa against Vendas) into FILE and commits
// it, then asks for the whole log to be copied back into the file: it prints "commit"
// and the checkpoint's busy flag (0: no reader held it back), or the error it met.
QString postFromAnotherProgram(const std::string& file) {
    QProcess p;
    p.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sqlite3, sys\n"
             "c = sqlite3.connect(sys.argv[1], timeout=2, isolation_level=None)\n"
             "try:\n"
             "    c.execute('BEGIN IMMEDIATE')\n"
             "    n = c.execute('SELECT MAX(ID_LANCAMENTO_CONTABIL) + 1 FROM "
             "VELOR_FIS_LANCAMENTO_CONTABIL').fetchone()[0]\n"
             "    c.execute(\"INSERT INTO VELOR_FIS_LANCAMENTO_CONTABIL(ID_LANCAMENTO_CONTABIL, "
             "CODIGO_EMPRESA, DATA, HISTORICO) VALUES(?, 1, '2024-03-25 00:00:00', 'outro "
             "programa')\", (n,))\n"
             "    for account, side in ((101, 'D'), (301, 'C')):\n"
             "        c.execute('INSERT INTO VELOR_FIS_ITEM_LANCAMENTO_CONTABIL("
             "ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, TIPO, VALOR) VALUES(?, ?, ?, "
             "10)', (n, account, side))\n"
             "    c.execute('COMMIT')\n"
             "    print('commit', c.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()[0])\n"
             "except Exception as e:\n"
             "    print('failed:', e)\n"),
         QString::fromStdString(file)});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

}  // namespace

TEST_F(DialogTest, AnotherProgramPostsAndCommitsWhileThePreviewIsShown) {
    openDatabase(Data::Ledger);
    setCurrentCompany(1);
    openDialog();
    setPeriod(3, 2024);
    const auto postings = [&] {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM VELOR_FIS.LANCAMENTO_CONTABIL WHERE "
                                     "HISTORICO = 'outro programa'"))
            .toInt();
    };
    for (int shown = 1; shown <= 2; ++shown) {
        QString other;
        onPreview = [&](TF_Preview&) {
            other = postFromAnotherProgram((dir / "db.sqlite").string());
        };
        click(dialog->B_Visualiza);
        onPreview = nullptr;
        EXPECT_EQ(previews, shown);
        EXPECT_EQ(other, QStringLiteral("commit 0")) << "preview " << shown;
        EXPECT_EQ(postings(), shown) << "the module sees the other program's posting";
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

namespace {

// The ledger, then opened again as by a user who may only read the file.
class ReadOnlyLedger : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        openDatabase(Data::Ledger);
        db->CloseDataSets();
        db.reset();
        engine.reset();
        conn.reset();
        server::OpenOptions o;
        o.user = "CONTADOR";
        o.readOnly = true;
        conn = server::Connection::open((dir / "db.sqlite").string(), o);
        ASSERT_TRUE(conn->readOnly());
        adoptEngine(std::make_unique<db::SqliteConnection>(*conn));
        setCurrentCompany(1);
        openDialog();
        setPeriod(3, 2024);
        click(dialog->CheckBox2);  // numbering from the book's last page (120)
        click(dialog->CheckBox3);  // and written back
    }
    int lastPage() {
        return scalar(QStringLiteral("SELECT ULTIMA_PAGINA FROM VELOR_FIS.CONFIGURACAO_EXERCICIO "
                                     "WHERE CODIGO_EMPRESA = 1"))
            .toInt();
    }
    // The one error the run left: the page write-back's, naming the page and the file.
    void expectPageNotRecorded(int page) {
        ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
        const QString e = errors.takeFirst();
        EXPECT_TRUE(e.startsWith(QStringLiteral("A numeração não foi gravada: a última página "
                                                "impressa (%1) não foi registrada")
                                     .arg(page)))
            << e.toStdString();
        EXPECT_TRUE(e.contains(QStringLiteral("\"%1\" está aberto somente para leitura")
                                   .arg(QString::fromStdString((dir / "db.sqlite").string()))))
            << e.toStdString();
        EXPECT_EQ(lastPage(), 120);
    }
};

}  // namespace

TEST_F(ReadOnlyLedger, EveryOutputIsMadeAndThePageWriteBackSaysWhyNot) {
    // Preview: shown, numbered from the book.
    const ReportDocument doc = preview();
    ASSERT_EQ(previews, 1);
    ASSERT_EQ(doc.PageCount(), 1);
    EXPECT_EQ(texts(doc, 1, "ppVariable1"), QStringList{"121"});
    expectPageNotRecorded(121);

    // Printer (to a file).
    const QString printed = QString::fromStdString((dir / "impresso.pdf").string());
    printTo(printed);
    EXPECT_TRUE(pdfText(printed).contains(QStringLiteral("1.234,50")));
    expectPageNotRecorded(121);

    // Both exports through the export dialog: the workbook (no page) and the PDF file.
    const QString xlsx = QString::fromStdString((dir / "balancete.xlsx").string());
    const QString pdf = QString::fromStdString((dir / "balancete").string());
    exportWorkbookAndPdf(xlsx, pdf);
    EXPECT_TRUE(QFile(xlsx).size() > 0);
    EXPECT_TRUE(pdfText(pdf + QStringLiteral(".pdf")).contains(QStringLiteral("1.234,50")));
    expectPageNotRecorded(121);
}

// The command line run by a user who may write neither the database file nor its folder
// (another account than the file's owner): the trial balance and both exports are made
// from the file as it stands.
TEST_F(DialogTest, CommandLineServesAUserWhoCannotWriteTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the commands as another user";
    openDatabase(Data::Demo);
    db.reset();
    engine.reset();
    conn.reset();  // nobody else has it open: no log beside it
    const std::string file = (dir / "db.sqlite").string();
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    const auto out = dir / "saida";
    std::filesystem::create_directories(out);
    std::filesystem::permissions(out, std::filesystem::perms::all);
    const auto runAsNobody = [&](const QStringList& args, QString* output) {
        QProcess p;
        p.start(QStringLiteral("runuser"),
                QStringList{"-u", "nobody", "--", QStringLiteral(BALANCETE_CLI)} + args +
                    QStringList{"--db", QString::fromStdString(file), "--empresa", "1", "--filiais",
                                "0,1,2", "--mes", "3", "--ano", "2024"});
        EXPECT_TRUE(p.waitForFinished(120000));
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString output;
    ASSERT_EQ(runAsNobody({"trial-balance", "--check"}, &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Conferência: débitos = créditos")))
        << output.toStdString();
    const QString pdf = QString::fromStdString((out / "b.pdf").string());
    ASSERT_EQ(runAsNobody({"report", "--pdf", pdf}, &output), 0) << output.toStdString();
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Referência: Março de 2024")));
    const QString xlsx = QString::fromStdString((out / "b.xlsx").string());
    ASSERT_EQ(runAsNobody({"report", "--xlsx", xlsx}, &output), 0) << output.toStdString();
    EXPECT_TRUE(QFile(xlsx).size() > 0);
    // Nothing was made beside the file.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"db.sqlite", "saida"}));
}
