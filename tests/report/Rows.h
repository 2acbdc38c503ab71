// A dataset made of rows given in the test, for feeding report pipelines.
#pragma once

#include <QVariant>
#include <vector>

#include "platform/db/DB.h"

// Rows are handed out in the given order; each row must list its values in the order of names and
// types.
class RowsDataSet : public TDataSet {
  public:
    RowsDataSet(std::vector<QString> names, std::vector<TFieldType> types,
                std::vector<std::vector<QVariant>> rows)
        : m_names(std::move(names)), m_types(std::move(types)), m_rows(std::move(rows)) {}

  protected:
    Source OpenSource() override {
        Source s;
        s.names = m_names;
        s.types = m_types;
        // A new position per opening, so reopening starts at the first row again.
        auto pos = std::make_shared<size_t>(0);
        // Reads m_rows through this, so the dataset must outlive the source.
        s.read = [this, pos](std::vector<QVariant>& row) {
            if (*pos >= m_rows.size()) return false;
            row = m_rows[(*pos)++];
            return true;
        };
        return s;
    }

  private:
    std::vector<QString> m_names;
    std::vector<TFieldType> m_types;
    std::vector<std::vector<QVariant>> m_rows;
};
