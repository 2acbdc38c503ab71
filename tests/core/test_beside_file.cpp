// Files written beside their target: many writers of one name at once (each sweeping the
// stale temporaries of the others when it starts) all finish, and the target is always one
// writer's whole file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/BesideFile.h"
#include "platform/core/Exception.h"

TEST(BesideFile, ManyWritersOfOneNameAllFinish) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("livro.xlsx"));
    std::atomic<int> failures{0};
    std::string firstFailure;
    std::mutex guard;
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w)
        writers.emplace_back([&, w] {
            const QByteArray body = QByteArray(4096, static_cast<char>('a' + w));
            for (int i = 0; i < 60; ++i) {
                try {
                    TBesideFile file(target);
                    if (::write(file.handle(), body.constData(), body.size()) != body.size())
                        throw Exception(QStringLiteral("write"));
                    file.commit();
                } catch (const Exception& e) {
                    if (failures++ == 0) {
                        std::lock_guard<std::mutex> lock(guard);
                        firstFailure = e.Message().toStdString();
                    }
                }
            }
        });
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(failures.load(), 0) << firstFailure;
    QFile result(target);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    const QByteArray bytes = result.readAll();
    ASSERT_EQ(bytes.size(), 4096);
    EXPECT_EQ(bytes.count(bytes[0]), 4096);
    // Nothing is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"livro.xlsx"});
}

// A temporary under its birth name (made where the system has no nameless files, before its
// writer locks it) is left alone while young even when unlocked, and swept once old.
TEST(BesideFile, YoungBirthNamesStayOldOnesGo) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("livro.pdf"));
    const auto make = [&](const char* name, int ageSeconds) {
        const QByteArray path = QFile::encodeName(dir.filePath(QString::fromLatin1(name)));
        QFile f(QString::fromLocal8Bit(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        const struct timespec when[2] = {{::time(nullptr) - ageSeconds, 0},
                                         {::time(nullptr) - ageSeconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), when, 0), 0);
    };
    make("livro.pdf.part-Young1.new", 5);
    make("livro.pdf.part-Old123.new", 3600);
    make("livro.pdf.part-Gone12", 0);
    {
        TBesideFile file(target);
        file.commit();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"livro.pdf", "livro.pdf.part-Young1.new"}));
}
