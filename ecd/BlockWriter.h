// The writer of a block I, framed by I001 and I990, each record checked against its table
// in Records.h as it is added.
//
// Exported: BlockWriter.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "ecd/Records.h"

namespace ecd {

// Builds a block I: records added in order, framed by I001 (with data or without) and I990
// (the block's line count, its own line included) when it is finished.
class BlockWriter {
  public:
    // Adds one record of REG with VALUES, the fields after REG already formatted. ACCOUNT
    // names the account the line is about (classification and name), for the message.
    // Throws EEcdInput when a value breaks the record's table (checkField), or when the
    // record or its field count is unknown; the block is then unchanged.
    void add(const QString& reg, const QStringList& values, const QString& account = {});
    // Lines added so far, without the frame.
    int count() const { return m_count; }
    // The whole block, I001 first and I990 last, in ISO-8859-1 with CR LF line ends.
    QByteArray finish() const;

  private:
    QByteArray m_body;  // the lines added, "|REG|...|" CR LF each
    int m_count = 0;
};

}  // namespace ecd
