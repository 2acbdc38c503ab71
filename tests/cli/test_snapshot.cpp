// The documentation pictures come from the real windows: `balancete snapshot` on the demo
// database writes a picture of the dialog and one of its preview, and refuses bad input.
#include <gtest/gtest.h>

#include <QImage>

#include "tests/support/Cli.h"
#include "tests/support/Demo.h"
#include "tests/support/Fixture.h"

namespace {

using Result = testcli::Run;

Result snapshot(const QStringList& args) {
    return testcli::balancete(QStringList{QStringLiteral("snapshot")} + args);
}

TEST(Snapshot, PicturesOfTheDialogAndItsPreview) {
    const testsupport::TempDir dir("velor-snapshot");
    const std::string db = dir.file("demo.db");
    testsupport::copyDemo(db);
    const QString out = QString::fromStdString(dir.file("pics"));

    const Result ok = snapshot(
        {QStringLiteral("--db"), QString::fromStdString(db), QStringLiteral("--out"), out});
    ASSERT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    const QImage dialog(out + QStringLiteral("/dialog.png"));
    const QImage preview(out + QStringLiteral("/preview.png"));
    ASSERT_FALSE(dialog.isNull());
    ASSERT_FALSE(preview.isNull());
    // The ledger window a double click on the preview's first analytic line opened.
    const QImage ledger(out + QStringLiteral("/ledger.png"));
    ASSERT_FALSE(ledger.isNull());
    EXPECT_GE(ledger.width(), 800);
    EXPECT_GE(dialog.width(), 400);
    // A generated page is mostly white paper with dark text on it.
    int dark = 0;
    for (int y = 0; y < preview.height(); y += 4)
        for (int x = 0; x < preview.width(); x += 4)
            if (qGray(preview.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 200);

    // The branches given are those of the trial balance shown: all of the demo company's
    // give a picture; one it does not have is refused with the dialog's own message.
    const QString dbArg = QString::fromStdString(db);
    EXPECT_EQ(snapshot({"--db", dbArg, "--out", out, "--filiais", "0,1,2"}).exitCode, 0);
    const Result unknown = snapshot({"--db", dbArg, "--out", out, "--filiais", "0,9"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.contains(
        QString::fromUtf8("Filial (9) não cadastrada para empresa informada!")))
        << unknown.err.toStdString();

    const Result missing = snapshot(
        {QStringLiteral("--db"), out + QStringLiteral("/nada.db"), QStringLiteral("--out"), out});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("nada.db"))) << missing.err.toStdString();
    const Result noOut = snapshot({QStringLiteral("--db"), QString::fromStdString(db)});
    EXPECT_EQ(noOut.exitCode, 2);
    EXPECT_TRUE(noOut.err.contains(QStringLiteral("--out"))) << noOut.err.toStdString();
}

}  // namespace
