// Files written beside their target: many writers of one name at once (each sweeping the
// stale temporaries of the others when it starts) all finish, and the target is always one
// writer's whole file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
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
