// Exceptions shared by every layer: the base class with a Portuguese message, and the
// silent abort that ends a user action without any message.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
  public:
    explicit Exception(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& Message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

  private:
    QString m_message;
    QByteArray m_utf8;
};

// A file that could not be written: names the file and gives the system's reason.
class EWriteError : public Exception {
  public:
    EWriteError(const QString& path, const QString& reason)
        : Exception(
              QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.").arg(path, reason)) {}
};

// An error about what the user gave in one field: FIELD names the field and the value
// ("Filial (x)"), CAUSE is the error it led to. The error window shows the field before
// the cause's own words.
class EFieldError : public Exception {
  public:
    EFieldError(const QString& field, const QString& cause)
        : Exception(field + QStringLiteral(": ") + cause), m_field(field), m_cause(cause) {}
    const QString& Field() const { return m_field; }
    const QString& Cause() const { return m_cause; }

  private:
    QString m_field;
    QString m_cause;
};

// The framework's silent abort: guards and cleanup run, no message is ever shown.
class EAbort : public Exception {
  public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

[[noreturn]] inline void Abort() { throw EAbort(); }
