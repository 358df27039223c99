// Moves across file systems made in batches: a copy takes its name only
// once it is on disk, a source goes only once its copy's name is, and a
// program killed at any step leaves each item in one place after the next
// clean-up (or, before it, in one place or two, never none). What a batch
// finds changed, or taken, on the way is left as it is.
#include "Foundation/FileManager.h"
#include "Foundation/TemporaryItems.h"

#include "SpawnedProcess.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <sys/wait.h>

namespace {

constexpr int kFiles = 6;

QByteArray contentOf(int i)
{
    return "file " + QByteArray::number(i) + '\n' + QByteArray(100 * i, char('a' + i));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class MoveBatchTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(dest()));
    }
    void TearDown() override
    {
        FileManager::clearFaults();
        TempHomeTest::TearDown();
    }

    QString source() const { return scratch() + "/src"; }
    QString dest() const { return scratch() + "/dest"; }
    QByteArray from(const QString& name) const { return QFile::encodeName(source() + '/' + name); }
    QByteArray to(const QString& name) const { return QFile::encodeName(dest() + '/' + name); }
    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // The files f<i>.dat and a bundle Tool.app (copied under a name of
    // ours, where the files go without one).
    void makeSources()
    {
        for (int i = 0; i < kFiles; ++i) {
            writeFile(QString("src/f%1.dat").arg(i), contentOf(i));
        }
        writeFile("src/Tool.app/Contents/MacOS/tool", "binary");
        writeFile("src/Tool.app/Contents/Info.plist", "info");
    }
    static QStringList names()
    {
        QStringList all{"Tool.app"};
        for (int i = 0; i < kFiles; ++i) {
            all << QString("f%1.dat").arg(i);
        }
        return all;
    }
};

// Run as a child by the kill test, never on its own: moves the sources of
// TWINSWEEP_BATCH_SOURCE into TWINSWEEP_BATCH_DEST in one batch, killed by
// its own hand at the step TWINSWEEP_BATCH_KILL names, its records kept in
// the data home of the test (TWINSWEEP_BATCH_DATA_HOME).
TEST(MoveBatchChild, MovesUntilKilled)
{
    const QString source = qEnvironmentVariable("TWINSWEEP_BATCH_SOURCE");
    const QString dest = qEnvironmentVariable("TWINSWEEP_BATCH_DEST");
    if (source.isEmpty() || dest.isEmpty()) {
        GTEST_SKIP() << "run by the kill test only";
    }
    qputenv("XDG_DATA_HOME", qgetenv("TWINSWEEP_BATCH_DATA_HOME"));
    const QByteArray kill = qgetenv("TWINSWEEP_BATCH_KILL");
    static std::atomic<int> removals{0};
    FileManagerFaults faults;
    faults.fail = [kill](FileStep step, const QByteArray&) {
        if ((kill == "naming" && step == FileStep::finalRename) ||
            (kill == "removing" && step == FileStep::remove && removals.fetch_add(1) == 0) ||
            (kill == "halfway" && step == FileStep::remove && removals.fetch_add(1) == kFiles / 2)) {
            ::raise(SIGKILL);
        }
        return 0;
    };
    FileManager::setFaults(faults);
    FileManager::MoveBatch batch;
    for (const QString& name : QDir(source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        Error error;
        ASSERT_TRUE(batch.add(QFile::encodeName(source + '/' + name), QFile::encodeName(dest + '/' + name), nullptr,
                              &error))
            << error.localizedDescription().toStdString();
    }
    if (kill == "copied") {
        ::raise(SIGKILL);
    }
    ASSERT_EQ(batch.flush(), 0);
    for (size_t i = 0; i < batch.size(); ++i) {
        Error error;
        EXPECT_TRUE(batch.move(i, &error)) << error.localizedDescription().toStdString();
    }
    batch.finish();
}

class KilledMoveBatchTest : public MoveBatchTest, public ::testing::WithParamInterface<const char*> {};

// Killed with its copies made but not named, with them named but no source
// gone, or with half the sources gone: every item is whole at its place or
// at its destination, and the next clean-up of the destination takes every
// copy of ours whose source is still there, and nothing else.
TEST_P(KilledMoveBatchTest, EachItemIsInOnePlaceAfterTheNextCleanUp)
{
    makeSources();
    writeFile("dest/theirs.txt", "somebody else's");
    SpawnedProcess child(QCoreApplication::applicationFilePath(), {"--gtest_filter=MoveBatchChild.MovesUntilKilled"},
                         {"TWINSWEEP_BATCH_SOURCE=" + source(), "TWINSWEEP_BATCH_DEST=" + dest(),
                          "TWINSWEEP_BATCH_DATA_HOME=" + dataHome(), QString("TWINSWEEP_BATCH_KILL=") + GetParam()});
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_TRUE(WIFSIGNALED(child.status())) << "the child ended on its own";

    const auto expectWhole = [&](bool cleared) {
        for (const QString& name : names()) {
            const bool atPlace = QFile::exists(source() + '/' + name);
            const bool arrived = QFile::exists(dest() + '/' + name);
            EXPECT_TRUE(atPlace || arrived) << name.toStdString() << " is lost";
            if (cleared) {
                EXPECT_NE(atPlace, arrived) << name.toStdString() << " is in two places";
            }
            const QString where = (atPlace ? source() : dest()) + '/' + name;
            if (name.startsWith('f')) {
                EXPECT_EQ(readAll(where), contentOf(name.mid(1, name.indexOf('.') - 1).toInt())) << name.toStdString();
            } else {
                EXPECT_EQ(readAll(where + "/Contents/MacOS/tool"), "binary");
            }
        }
    };
    expectWhole(false);
    FileManager::default_().clearLeftoverMoves(QFile::encodeName(dest()));
    expectWhole(true);
    for (const QString& name : entries(dest())) {
        EXPECT_FALSE(name.startsWith(".twinsweep")) << name.toStdString();
    }
    EXPECT_EQ(readAll(dest() + "/theirs.txt"), "somebody else's");
    EXPECT_EQ(entryNames(TemporaryItems::recordFolder()), QByteArrayList{});
    if (GetParam() == QByteArray("removing")) {
        // Every copy had arrived and was a second one: all went back.
        EXPECT_EQ(entries(dest()), QStringList{"theirs.txt"});
    }
}

INSTANTIATE_TEST_SUITE_P(AtEachStep, KilledMoveBatchTest, ::testing::Values("copied", "naming", "removing", "halfway"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             QByteArray name(info.param);
                             name[0] = char(std::toupper(name[0]));
                             return name.toStdString();
                         });

// A name taken at the destination after the item was copied, a source
// rewritten after it was copied, and a batch let go with copies named but
// sources not yet removed: nothing is replaced, each such source stays as
// it is now, and no copy of it is left behind.
TEST_F(MoveBatchTest, WhatChangedOnTheWayStaysAndItsCopyGoes)
{
    makeSources();
    {
        FileManager::MoveBatch batch;
        for (int i = 0; i < 4; ++i) {
            const QString name = QString("f%1.dat").arg(i);
            Error error;
            ASSERT_TRUE(batch.add(from(name), to(name), nullptr, &error)) << error.localizedDescription().toStdString();
        }
        // Not yet there: a copy waits to take its name, and is not a name
        // taken by anyone else.
        EXPECT_TRUE(batch.holds(to("f0.dat")));
        EXPECT_EQ(entries(dest()), QStringList{});
        writeFile("dest/f0.dat", "somebody else's");
        ASSERT_TRUE(rewriteInPlaceKeepingTimes(from("f1.dat"), QByteArray(contentOf(1).size(), 'x')));
        ASSERT_EQ(batch.flush(), 0);

        Error error;
        EXPECT_EQ(batch.namingError(0), EEXIST);
        EXPECT_FALSE(batch.move(0, &error));
        EXPECT_EQ(error.code, EEXIST);
        EXPECT_FALSE(batch.move(1, &error));
        EXPECT_EQ(error.code, FileManager::changedError().code);
        EXPECT_TRUE(batch.move(2, &error)) << error.localizedDescription().toStdString();
        // Item 3 is not moved before the batch goes.
    }
    EXPECT_EQ(readAll(dest() + "/f0.dat"), "somebody else's");
    EXPECT_EQ(readAll(source() + "/f0.dat"), contentOf(0));
    EXPECT_EQ(readAll(source() + "/f1.dat"), QByteArray(contentOf(1).size(), 'x'));
    EXPECT_FALSE(QFile::exists(source() + "/f2.dat"));
    EXPECT_EQ(readAll(dest() + "/f2.dat"), contentOf(2));
    EXPECT_EQ(readAll(source() + "/f3.dat"), contentOf(3));
    EXPECT_EQ(entries(dest()), (QStringList{"f0.dat", "f2.dat"}));
    EXPECT_EQ(entryNames(TemporaryItems::recordFolder()), QByteArrayList{});
}

}  // namespace
