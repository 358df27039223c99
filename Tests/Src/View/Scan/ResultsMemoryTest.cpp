// What the duplicate results hold goes back once the user leaves them for
// the home screen, scan after scan.

#include "ScanScreenFixture.h"

#include "Manager/LargeFilesManager.h"
#include "QVLibrary/RYTButton.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <malloc.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Bytes the heap has handed out and not had back.
qint64 heapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// Bytes of the process in memory.
qint64 resident()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

}  // namespace

TEST_F(ScanScreenTest, TheResultsGiveTheirMemoryBackWhenLeft)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers keep freed memory in a heap of their own";
#endif
    // Five thousand pairs of small files: several megabytes of results.
    const QString tree = scratch() + QStringLiteral("/pairs");
    for (const char* side : {"a", "b"}) {
        ASSERT_TRUE(QDir().mkpath(tree + QLatin1Char('/') + QLatin1String(side)));
    }
    for (int i = 0; i < 5000; ++i) {
        const QByteArray content = QByteArray("pair ") + QByteArray::number(i) + QByteArray(300, '.');
        for (const char* side : {"a", "b"}) {
            const QByteArray path = QFile::encodeName(tree) + '/' + side + "/file" + QByteArray::number(i) + ".bin";
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
            ::close(fd);
        }
    }
    const auto scanAndLeave = [&](qint64* withResults, qint64* residentWithResults) {
        ScanViewController* s = scanToResults(tree, false);
        EXPECT_EQ(ScanManager::default_().totalFilesCount(), 10000);
        *withResults = heapInUse();
        *residentWithResults = resident();
        QPointer<ScanViewController> gone(s);
        s->backBtn()->click();
        EXPECT_TRUE(waitForSheet(QStringLiteral("The scanning results won't be saved if you go Back.")));
        answer(QStringLiteral("Yes"));
        EXPECT_TRUE(waitUntil([&] { return !gone && ScanManager::default_().totalFilesCount() == 0; }));
        // The return of the heap follows the screen's end.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };

    // A first scan and return settle what the program keeps for good.
    qint64 held = 0;
    qint64 residentHeld = 0;
    scanAndLeave(&held, &residentHeld);
    const qint64 home = heapInUse();
    for (int round = 0; round < 2; ++round) {
        scanAndLeave(&held, &residentHeld);
        const qint64 results = held - home;
        ASSERT_GT(results, qint64(4) << 20) << "the results should take megabytes";
        // Freed: the heap keeps at most a part of what they took...
        EXPECT_LT(heapInUse() - home, results / 2) << "round " << round;
        // ...and gave pages back to the system (how many depends on how the
        // allocator's arenas lie, so only that it fell is certain).
        EXPECT_LT(resident(), residentHeld) << "round " << round;
    }
}

TEST_F(ScanScreenTest, TheLargeFilesAreLetGoWhenLeft)
{
    ScanViewController* s = scanToResults(largeFileTree(), true);
    ASSERT_EQ(LargeFilesManager::default_().allFiles().value(LargeFilesManager::allGroup)->fileCount(), 4);
    QPointer<ScanViewController> gone(s);
    s->backBtn()->click();
    if (waitForSheet(QStringLiteral("The scanning results won't be saved if you go Back."))) {
        answer(QStringLiteral("Yes"));
    }
    EXPECT_TRUE(waitUntil([&] { return !gone && LargeFilesManager::default_().allFiles().isEmpty(); }));
}
