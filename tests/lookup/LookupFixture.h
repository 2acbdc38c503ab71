// Shared set-up of the lookup dialog tests: an in-memory database under the alias
// Data_Base, the dialog seam answering messages, escaped errors collected, and helpers
// that drive a shown dialog with real keys and mouse clicks.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DB.h"
#include "platform/db/SqliteEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "server/Connection.h"
#include "tests/support/Windows.h"

struct LookupTest : ::testing::Test {
    std::unique_ptr<server::Connection> connection;
    std::unique_ptr<db::SqliteConnection> engine;  // the handle the module adopts
    std::unique_ptr<TDatabase> database;
    std::vector<QString> errors;  // messages of exceptions that reached the error handler

    void SetUp() override {
        server::OpenOptions options;
        options.create = true;
        connection = server::Connection::open("", options);
        database = std::make_unique<TDatabase>();
        database->DatabaseName = QStringLiteral("Data_Base");
        engine = std::make_unique<db::SqliteConnection>(*connection);
        database->SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
        DialogSeam::ClearMessages();
        DialogSeam::SetMessageResponder([](const ShownMessage&) { return int(mrOk); });
        Application().SetOnException(
            [this](const std::exception& e) { errors.push_back(QString::fromUtf8(e.what())); });
    }

    void TearDown() override {
        DialogSeam::SetModalResponder(nullptr);
        DialogSeam::SetMessageResponder(nullptr);
        Application().SetOnException(nullptr);
        Application().DestroyForms();
        database->CloseDataSets();
        database.reset();
        connection.reset();
    }

    void exec(const std::string& sql) { connection->exec(sql); }

    // Runs SCRIPT on the dialog once it is shown modally; the script must close it.
    static void OnModal(std::function<void(QWidget*)> script) {
        DialogSeam::SetModalResponder([script](QWidget* window) {
            QApplication::setActiveWindow(window);
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
            // The grid laid out, with the rows it shows read.
            EXPECT_TRUE(testsupport::waitForItemViews(window));
            script(window);
        });
    }

    // Types text into the focused control, sending accented letters one by one.
    static void Type(QWidget* target, const QString& text) {
        for (QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(target, QString(c));
            } else {
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
            }
        }
    }

    static QWidget* Focused() { return QApplication::focusWidget(); }

    static void Key(QWidget* target, Qt::Key key) { QTest::keyClick(target, key); }

    // Clicks the title of a grid column.
    static void ClickTitle(QAbstractItemView* grid, QHeaderView* header, int column) {
        Q_UNUSED(grid);
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(x, header->height() / 2));
    }

    // Clicks a cell of a grid.
    static void ClickCell(QAbstractItemView* grid, int row, int column, bool twice = false) {
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        // A double click is a click followed by the double-click event, as a mouse sends it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        if (twice) QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }

    // Column values of every row of an open dataset, as text.
    static QStringList Column(TDataSet& ds, int field) {
        while (ds.FetchMore(100)) {
        }
        QStringList values;
        for (int row = 0; row < ds.FetchedCount(); ++row)
            values << VarToStr(ds.ValueAt(row, field));
        return values;
    }

    // Lines of a statement that begin with the given text.
    static int LinesStartingWith(const TStrings& sql, const QString& start) {
        int n = 0;
        for (int i = 0; i < sql.Count(); ++i) n += sql[i].startsWith(start) ? 1 : 0;
        return n;
    }
};
