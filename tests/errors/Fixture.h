// Helpers for the error window's tests: a connection behind the alias Data_Base, F_Erro
// installed as the application's handler, a modal seam that records every window shown
// (and what it showed) and closes it with a real click, a trace of the statements the
// engine ran, and a small window whose button runs a handler through the guard.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "errors/U_Erro.h"
#include "errors/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/db/DB.h"
#include "platform/db/SqliteEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "server/Builder.h"
#include "server/Connection.h"
#include "tests/support/Books.h"

namespace errtest {

using testsupport::count;
using testsupport::exec;

// One window the modal seam was handed.
struct Shown {
    QString window;  // object name: "F_Erro" or "F_ProcessarContabilizacaoInconsistencia"
    QString text;    // F_Erro: the text of Memo1
    int depth;       // 1 for a window shown while no other was up
};

// A visible window with one button; clicking it runs the handler as every module
// handler runs: through the guard, so an escaped error reaches the application's handler.
class HandlerWindow {
  public:
    HandlerWindow() {
        auto* layout = new QHBoxLayout(&m_window);
        button = new TSpeedButton(&m_window, QStringLiteral("&Executa"));
        layout->addWidget(button);
        m_window.show();
    }
    void click(std::function<void()> handler) {
        button->OnClick = [handler](QObject*) { handler(); };
        QTest::mouseClick(button, Qt::LeftButton);
    }
    TSpeedButton* button;

  private:
    QWidget m_window;
};

class ErrorFixture : public ::testing::Test {
  protected:
    // A connection made by MAKE (a fresh empty database when none).
    void open(std::unique_ptr<server::Connection> connection) {
        conn = std::move(connection);
        adopt(std::make_unique<db::SqliteConnection>(*conn));
        sqlite3_trace_v2(conn->db(), SQLITE_TRACE_STMT, &ErrorFixture::trace, &statements);
    }
    // The database component on an engine connection (no trace of statements).
    void adopt(std::unique_ptr<db::Connection> connection) {
        engine = std::move(connection);
        db = std::make_unique<TDatabase>();
        db->DatabaseName = QStringLiteral("Data_Base");
        db->SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
    }

    static std::unique_ptr<server::Connection> emptyDatabase() {
        server::OpenOptions options;
        options.create = true;
        return server::Connection::open(":memory:", options);
    }

    void SetUp() override {
        F_Erro = Application().CreateForm<TF_Erro>();
        Application().SetOnException([](const std::exception& e) { F_Erro->Translate(nullptr, e); },
                                     true);
        DialogSeam::ClearMessages();
        DialogSeam::SetMessageResponder([](const ShownMessage&) { return static_cast<int>(mrOk); });
        DialogSeam::SetModalResponder([this](QWidget* w) { onModal(w); });
    }

    void TearDown() override {
        Application().SetOnException(nullptr);
        DialogSeam::SetModalResponder(nullptr);
        DialogSeam::SetMessageResponder(nullptr);
        Application().ReleaseForm(F_Erro);
        F_Erro = nullptr;
        QApplication::processEvents();
        if (conn) sqlite3_trace_v2(conn->db(), 0, nullptr, nullptr);
        db.reset();
        engine.reset();
    }

    // Records the window, lets the test act on it, and closes it as a user would when it
    // is still up: OK on the error window, "Sair" on the inconsistency list.
    void onModal(QWidget* w) {
        ++m_depth;
        Shown s{w->objectName(), {}, m_depth};
        if (auto* erro = qobject_cast<TF_Erro*>(w)) s.text = erro->Memo1->toPlainText();
        shown.push_back(s);
        if (react) react(w);
        if (w->isVisible()) {
            if (auto* erro = qobject_cast<TF_Erro*>(w)) {
                QTest::mouseClick(erro->SpeedButton1, Qt::LeftButton);
            } else if (auto* list = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(w)) {
                QTest::mouseClick(list->B_Sair, Qt::LeftButton);
            }
        }
        --m_depth;
    }

    // Statements the engine ran since the last call, in order.
    std::vector<std::string> takeStatements() { return std::exchange(statements, {}); }
    // Index of the first statement containing TEXT, -1 when none.
    static int find(const std::vector<std::string>& list, const std::string& text) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    }

    std::unique_ptr<server::Connection> conn;
    std::unique_ptr<db::Connection> engine;  // the handle the module adopts
    std::unique_ptr<TDatabase> db;
    std::vector<Shown> shown;
    std::function<void(QWidget*)> react;
    std::vector<std::string> statements;
    HandlerWindow handlerWindow;

  private:
    static int trace(unsigned, void* context, void*, void* sql) {
        static_cast<std::vector<std::string>*>(context)->push_back(static_cast<const char*>(sql));
        return 0;
    }
    int m_depth = 0;
};

}  // namespace errtest
