// A small database for window tests: an in-memory engine connection under the alias
// Data_Base with one table ITEM (CODIGO, NOME, "Descrição", VALOR) of numbered rows.
#pragma once

#include <sqlite3.h>

#include <QString>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/db/DB.h"
#include "platform/db/SqliteEngine.h"
#include "server/Connection.h"

class TestDatabase {
  public:
    explicit TestDatabase(int rows = 5) {
        server::OpenOptions o;
        o.create = true;
        conn = server::Connection::open(":memory:", o);
        exec(
            "create table ITEM (CODIGO number, NOME varchar2(40), \"Descrição\" varchar2(40), "
            "VALOR number)");
        exec("begin");
        // Names run backwards so an ascending sort by NOME reverses the codes.
        for (int i = 1; i <= rows; ++i)
            exec("insert into ITEM values (" + std::to_string(i) + ", 'Item " +
                 std::to_string(1000 - i) + "', 'd" + std::to_string(i) + "', " +
                 std::to_string(i * 10) + ".5)");
        exec("commit");
        db.DatabaseName = QStringLiteral("Data_Base");
        engine = std::make_unique<db::SqliteConnection>(*conn);
        db.SetHandle(reinterpret_cast<std::uintptr_t>(engine.get()));
    }
    ~TestDatabase() { db.Close(); }
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(conn->db(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string text = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(text);
        }
    }
    std::unique_ptr<server::Connection> conn;
    std::unique_ptr<db::SqliteConnection> engine;  // the handle the module adopts
    TDatabase db;
};
