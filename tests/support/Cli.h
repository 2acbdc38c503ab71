// Runs the command line under test (the program the including target names in BALANCETE_CLI)
// offscreen, and collects its exit code and what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testcli {

struct Run {
    int exitCode = -1;  // -1 when the program crashed or did not finish
    QByteArray bytes;   // standard output, as written
    QString out;        // standard output as text
    QStringList lines;  // its non-empty lines
    QString err;
};

inline Run balancete(const QStringList& args, const QString& workDir = {}, int timeoutMs = 120000) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(BALANCETE_CLI), args);
    EXPECT_TRUE(p.waitForFinished(timeoutMs)) << args.join(' ').toStdString();
    Run r;
    if (p.exitStatus() == QProcess::NormalExit) r.exitCode = p.exitCode();
    r.bytes = p.readAllStandardOutput();
    r.out = QString::fromUtf8(r.bytes);
    r.lines = r.out.split('\n', Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace testcli
