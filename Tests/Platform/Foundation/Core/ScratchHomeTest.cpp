// Every test program runs in a scratch home of its own that goes when it
// ends. A process it started and left running (the usage helper a program
// starts detached, in a session of its own) ends with it, so that nothing
// writes into that home once it is gone, and makes it again; what is kept
// beside the homes does not pile up.
#include "SpawnedProcess.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace {

// Run as a child by the test below, never on its own: starts a detached
// process that would make a folder in the home after a while, tells its pid
// and the home, and ends at once.
TEST(ScratchHomeChild, LeavesADetachedWriter)
{
    const QByteArray report = qgetenv("TWINSWEEP_LEAVE_REPORT");
    if (report.isEmpty()) {
        GTEST_SKIP() << "run by the scratch home test only";
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char shell[] = "/bin/sh";
    char flag[] = "-c";
    char script[] = "sleep 20; mkdir -p \"$HOME/written-late\"";
    char* argv[] = {shell, flag, script, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, shell, nullptr, &attributes, argv, environ), 0);
    posix_spawnattr_destroy(&attributes);
    ASSERT_TRUE(writeFileBytes(report, QByteArray::number(pid) + '\n' + qgetenv("HOME")));
}

TEST(ScratchHomeTest, AProcessTheProgramLeftRunningEndsWithItsHome)
{
    const QString report = QDir::tempPath() + QStringLiteral("/left-writer");
    SpawnedProcess child(QCoreApplication::applicationFilePath(),
                         {"--gtest_filter=ScratchHomeChild.LeavesADetachedWriter"},
                         {"TWINSWEEP_LEAVE_REPORT=" + report});
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(child.waitForFinished());
    ASSERT_TRUE(child.exitedWithZero());
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const pid_t writer = pid_t(lines[0].toLong());
    ASSERT_GT(writer, 0);
    const QByteArray home = lines[1];
    ASSERT_FALSE(home.isEmpty());
    EXPECT_NE(home, qgetenv("HOME")) << "the child had a home of its own";
    EXPECT_FALSE(processRunning(writer));
    EXPECT_FALSE(QFile::exists(QFile::decodeName(home)));
    if (processRunning(writer)) {
        ::kill(writer, SIGKILL);
    }
}

// The media back end's list of plug-ins is kept beside the scratch homes;
// what the library left of a write cut short goes once it is ten minutes
// old, and a file being written now stays.
TEST(ScratchHomeTest, WritesOfTheMediaPluginListCutShortLongAgoGo)
{
    const QString base = QDir::tempPath() + QStringLiteral("/base");
    ASSERT_TRUE(QDir().mkpath(base));
    const QByteArray list =
        QFile::encodeName(base) + "/twinsweep-test-media-plugins-" + QByteArray::number(::getuid()) + ".bin";
    const QByteArray stale = list + ".tmpOLD123";
    const QByteArray fresh = list + ".tmpNEW123";
    ASSERT_TRUE(writeFileBytes(stale, "cut short"));
    ASSERT_TRUE(writeFileBytes(fresh, "being written"));
    const struct timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, stale.constData(), hourAgo, 0), 0);

    // The child runs whole (a child that skipped would have this test read
    // as skipped): it leaves its writer, which ends with its home.
    SpawnedProcess child(QCoreApplication::applicationFilePath(),
                         {"--gtest_filter=ScratchHomeChild.LeavesADetachedWriter"},
                         {"TWINSWEEP_LEAVE_REPORT=" + base + QStringLiteral("/left-writer"), "TMPDIR=" + base,
                          QStringLiteral("GST_REGISTRY=")});
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(child.waitForFinished());
    ASSERT_TRUE(child.exitedWithZero());
    EXPECT_FALSE(QFile::exists(QFile::decodeName(stale)));
    EXPECT_TRUE(QFile::exists(QFile::decodeName(fresh)));
}

}  // namespace
