// TStrings: an ordered list of text lines, as statements and parameter lists are kept.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TStrings {
  public:
    int Count() const { return m_lines.size(); }
    const QString& operator[](int i) const { return m_lines.at(i); }
    QString Strings(int i) const { return m_lines.value(i); }
    void Add(const QString& line) {
        m_lines.append(line);
        changed();
    }
    void Insert(int index, const QString& line) {
        m_lines.insert(index, line);
        changed();
    }
    void Delete(int index) {
        m_lines.removeAt(index);
        changed();
    }
    void Clear() {
        m_lines.clear();
        changed();
    }
    // Every line followed by a line break.
    QString Text() const {
        return m_lines.isEmpty() ? QString() : m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    // Splits at line breaks (a final break adds no empty line).
    void SetText(const QString& text) {
        QString t = text;
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        m_lines = t.split(QLatin1Char('\n'));
        if (!m_lines.isEmpty() && m_lines.last().isEmpty()) m_lines.removeLast();
        changed();
    }
    int IndexOf(const QString& line) const { return m_lines.indexOf(line); }
    // NAME=VALUE lists: the value after the first "=" of the first line whose name
    // matches without regard to case; empty when there is none.
    QString Values(const QString& name) const {
        for (const QString& l : m_lines) {
            const int eq = l.indexOf(QLatin1Char('='));
            if (eq >= 0 && l.left(eq).compare(name, Qt::CaseInsensitive) == 0) return l.mid(eq + 1);
        }
        return QString();
    }
    const QStringList& Lines() const { return m_lines; }
    void Assign(const QStringList& lines) {
        m_lines = lines;
        changed();
    }

    std::function<void()> OnChange;  // called after every change

  private:
    void changed() {
        if (OnChange) OnChange();
    }
    QStringList m_lines;
};
