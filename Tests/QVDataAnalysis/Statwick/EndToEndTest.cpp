/*
 * Runs the probe program end to end: the probe links the library, the library spawns the real
 * helper, and the helper writes CrashRate reports to the reports log in the program's log folder.
 * Each test makes the probe end in one way, then polls that log: a normal close, an abort, and a
 * SIGTERM whose stored termination status is also read back. The last test runs two users side by
 * side and checks that each gets a private port file and a link of its own. The fixture gives
 * every test a fresh bundle id, which also names the port file that TearDown deletes.
 */
#include "LinkTestSupport.h"

#include "Helper/QVDAHelper.h"

#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The program (a probe linking the library) spawns the real helper, which
// writes its reports to the spool in the program's log folder.
class EndToEndTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that dataHome() already points into the temporary home when
        // support_ is built from it.
        TempHomeTest::SetUp();
        bundleId_ = LinkTest::uniqueBundleId();
        // The folder comes from the main bundle's identifier, not from bundleId_. Both the reports
        // log and the config plist are read from under it.
        support_ = dataHome() + QLatin1Char('/') + Bundle::main().bundleIdentifier();
    }
    void TearDown() override
    {
        // A failed ASSERT can leave the probe running. Killing it and waiting reaps it before the
        // base TearDown removes the temporary home.
        if (probe_.state() != QProcess::NotRunning) {
            probe_.kill();
            probe_.waitForFinished(10000);
        }
        // The port file carries this test's bundle id in its name, so it is deleted here and
        // cannot outlive the test.
        QFile::remove(QVDAHelper::portFilePath(bundleId_, false));
        TempHomeTest::TearDown();
    }

    void startProbe(const char* mode)
    {
        probe_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        // The mode is the probe's first argument ("close", "crash" or "term" in these tests). The
        // bundle id is its second.
        probe_.start(QStringLiteral(GAPROBE_PATH), {QString::fromLatin1(mode), bundleId_});
        ASSERT_TRUE(probe_.waitForStarted(10000));
    }

    QString reports() const
    {
        QFile file(support_ + QStringLiteral("/Logs/GALog/reports.log"));
        // A log that does not exist yet reads as empty text, so callers polling through waitUntil
        // simply see no match yet.
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll());
    }

    bool reported(const QString& action) const
    {
        // The pattern requires the '&' after the action, so "Close" matches only that exact action
        // and not a longer one that starts with it.
        return reports().contains(QStringLiteral("ep.qv_category=CrashRate&ep.qv_action=%1&").arg(action));
    }

    QString bundleId_;
    QString support_;
    QProcess probe_;
};

}  // namespace

TEST_F(EndToEndTest, NormalEndIsReportedAsClose)
{
    startProbe("close");
    // The probe's stderr is attached to the exit-code failure so a nonzero exit explains itself.
    ASSERT_TRUE(probe_.waitForFinished(60000));
    EXPECT_EQ(probe_.exitCode(), 0) << probe_.readAllStandardError().toStdString();
    // The helper reports after the probe has already ended, so the test polls for up to 30 s
    // instead of reading once.
    ASSERT_TRUE(waitUntil([&] { return reported(QStringLiteral("Close")); }, 30s));
    const QString text = reports();
    EXPECT_TRUE(text.contains(QStringLiteral("&tid=G-PROBE&ep.qv_productname=Probe&")));
    EXPECT_TRUE(text.contains(QStringLiteral("ep.qv_category=Probe&ep.qv_action=Send&ep.qv_label1=one&")));
    EXPECT_TRUE(reported(QStringLiteral("Start")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"entry\": \"install\"")));
    EXPECT_FALSE(reported(QStringLiteral("Crash")));
}

TEST_F(EndToEndTest, AbortIsReportedAsCrash)
{
    startProbe("crash");
    ASSERT_TRUE(probe_.waitForFinished(60000));
    // A crash shows as CrashExit. The helper must still report Crash, keep the earlier Send, and
    // never report Close.
    EXPECT_EQ(probe_.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(waitUntil([&] { return reported(QStringLiteral("Crash")); }, 30s));
    EXPECT_TRUE(reports().contains(QStringLiteral("ep.qv_action=Send&")));
    EXPECT_FALSE(reported(QStringLiteral("Close")));
}

TEST_F(EndToEndTest, SigtermEndsWithStatusFifteenAndExited)
{
    startProbe("term");
    // Output is read in 100 ms slices. Polling stops once the probe prints "ready" or has already
    // ended, and the next assert tells those two cases apart.
    ASSERT_TRUE(waitUntil([&] {
        probe_.waitForReadyRead(100);
        return probe_.readAllStandardOutput().contains("ready") || probe_.state() == QProcess::NotRunning;
    }, 60s));
    ASSERT_EQ(probe_.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(probe_.processId()), SIGTERM);
    // The probe must end normally with code 15 after SIGTERM, not be killed by the signal. It also
    // stores the "exited" status in the config plist, so the helper reports Close.
    ASSERT_TRUE(probe_.waitForFinished(30000));
    EXPECT_EQ(probe_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe_.exitCode(), 15);
    const auto stored = PropertyList::readFile(support_ + QStringLiteral("/.config.plist"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->value<PlistDict>().value(QStringLiteral("AppTerminationStatus")).toString(), QStringLiteral("exited"));
    EXPECT_TRUE(waitUntil([&] { return reported(QStringLiteral("Close")); }, 30s));
}

TEST_F(EndToEndTest, TwoUsersEachGetTheirOwnPortFileAndTheirOwnLink)
{
    // Two users of one machine run the program at once, sharing a temporary
    // folder like /tmp. As root the second is a real other user; otherwise
    // the two are told apart by their runtime folders.
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    ::chmod(QFile::encodeName(shared.path()).constData(), 0755);
    const QString temp = shared.path() + QStringLiteral("/tmp");
    QDir().mkpath(temp);
    ::chmod(QFile::encodeName(temp).constData(), 01777);
    // Only as root can the second user be a different uid, 65534. Otherwise both users run as the
    // current uid.
    const bool otherUid = runningAsRoot();
    // The other user starts copies of the probe and the helper it finds
    // beside its library.
    const QString build = shared.path() + QStringLiteral("/build");
    // As root, copies of the probe and the helper are placed in the build folder, where uid 65534
    // can reach them. Otherwise the probe runs from its own path.
    const QStringList copies = otherUid ? reachableCopies({QStringLiteral(GAPROBE_PATH), QStringLiteral(STATWICK_PATH)}, build)
                                        : QStringList{QStringLiteral(GAPROBE_PATH)};
    ASSERT_FALSE(copies.isEmpty());

    struct User {
        QString home;
        uid_t uid;
        QString runtime;
        QString reports() const
        {
            QFile file(home + QStringLiteral("/.local/share/") + Bundle::main().bundleIdentifier()
                       + QStringLiteral("/Logs/GALog/reports.log"));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        }
    };
    // User a is always the current uid. User b is uid 65534 as root, and otherwise the same uid as
    // a.
    User users[2] = {{shared.path() + QStringLiteral("/a"), ::geteuid(), {}},
                     {shared.path() + QStringLiteral("/b"), otherUid ? uid_t(65534) : ::geteuid(), {}}};
    QProcess probes[2];
    for (int i = 0; i < 2; ++i) {
        User& user = users[i];
        QDir().mkpath(user.home + QStringLiteral("/.local/share"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), user.home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), user.home + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), user.home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), user.home + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("TMPDIR"), temp);
        // As root neither user has a runtime folder, so the port file has to go under TMPDIR.
        // Otherwise each user gets a 0700 runtime folder of their own.
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (!otherUid) {
            user.runtime = user.home + QStringLiteral("/run");
            QDir().mkpath(user.runtime);
            ::chmod(QFile::encodeName(user.runtime).constData(), 0700);
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), user.runtime);
        }
        // For uid 65534 the whole home tree is handed to that uid first, so the process can still
        // write its logs and port file after dropping privileges.
        if (user.uid != ::geteuid()) {
            QStringList owned{user.home};
            QDirIterator it(user.home, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                owned << it.next();
            }
            for (const QString& path : owned) {
                ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0) << path.toStdString();
            }
            // The sanitizer suppression files are looked up in the build folder that holds the
            // copies.
            environment.insert(QStringLiteral("TSAN_OPTIONS"), QStringLiteral("suppressions=%1/tsan.supp second_deadlock_stack=1").arg(build));
            environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=%1/lsan.supp").arg(build));
            // This runs in the child after fork and before exec. Groups and gid are dropped before
            // the uid because after setuid they can no longer be changed. Any failure exits with
            // 4.
            probes[i].setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
                    ::_exit(4);
                }
            });
        }
        probes[i].setProcessEnvironment(environment);
        // Both probes start before either one is waited on, so the two runs overlap.
        probes[i].start(user.uid != ::geteuid() ? copies.first() : QStringLiteral(GAPROBE_PATH),
                        {QStringLiteral("close"), bundleId_});
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(probes[i].waitForFinished(60000));
        EXPECT_EQ(probes[i].exitCode(), 0) << "user " << i << " (3: its helper never connected) "
                                           << probes[i].readAllStandardError().toStdString();
    }
    for (int i = 0; i < 2; ++i) {
        const User& user = users[i];
        EXPECT_TRUE(waitUntil([&] { return user.reports().contains(QStringLiteral("ep.qv_action=Close&")); }, 30s))
            << "user " << i;
        EXPECT_TRUE(user.reports().contains(QStringLiteral("ep.qv_category=Probe&ep.qv_action=Send&")));
        // Exactly one Start per user shows that each probe linked only to its own helper.
        EXPECT_EQ(user.reports().count(QStringLiteral("ep.qv_action=Start&")), 1) << "one link each";
        // As root, the port file is expected in a per-uid folder under the shared temp, for
        // example temp/QVDataAnalysis-65534. Otherwise it is expected in the user's runtime
        // folder.
        const QString folder = otherUid ? temp + QStringLiteral("/QVDataAnalysis-%1").arg(user.uid) : user.runtime;
        struct stat info = {};
        ASSERT_EQ(::stat(QFile::encodeName(folder + QLatin1Char('/') + bundleId_ + QStringLiteral("_server_port.txt")).constData(),
                         &info), 0)
            << folder.toStdString();
        EXPECT_EQ(info.st_uid, user.uid);
        // The port file must belong to its user and be readable and writable by that user alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    // Neither user may have put a port file straight into the shared temp folder.
    EXPECT_FALSE(QFile::exists(temp + QLatin1Char('/') + bundleId_ + QStringLiteral("_server_port.txt")));
}
