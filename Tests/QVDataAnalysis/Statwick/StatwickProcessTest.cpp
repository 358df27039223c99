/*
 * Drives the helper executable directly, with the test itself playing the program's side. A
 * LinkTest::TestLinkServer writes the port file the helper reads, and the helper is started with
 * the bundle id, this process's pid and a logs folder. Framed archives are sent on tag 1
 * (configuration) and tag 2 (events). The fixture holds the program's running lock from SetUp;
 * sessions write a termination status to the config plist, release the lock, and expect the helper
 * to exit 0 with a matching report. Results are read from the reports log and the helper's own
 * log. The last test checks QVDASocketClient::readPort on its own.
 */
#include "GAEvent.h"
#include "QVDAFrame.h"
#include "QVDASocketClient.h"
#include "RYGALogManager.h"

#include "Helper/QVDAHelper.h"

#include "BinaryPlistBuilder.h"
#include "Foundation/PropertyList.h"
#include "LinkTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

class StatwickProcessTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        bundleId_ = LinkTest::uniqueBundleId();
        support_ = dataHome() + QStringLiteral("/app");
        logs_ = support_ + QStringLiteral("/Logs");
        QDir().mkpath(logs_);
        // The lock is held from the start, so the helper sees the program as running until a test
        // releases it.
        lock_ = std::make_unique<LinkTest::HeldLock>(support_ + QStringLiteral("/.running.lock"));
    }
    void TearDown() override
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
        QFile::remove(QVDAHelper::portFilePath(bundleId_, false));
        TempHomeTest::TearDown();
    }

    void startStatwick()
    {
        // The environment starts empty rather than inherited, so the helper sees only the
        // variables set here.
        QProcessEnvironment environment;
        // Both timing values are fractional. The reconnect test's log line shows the interval as
        // "0 seconds".
        environment.insert(QStringLiteral("STATWICK_DISCONNECT_DELAY"), QStringLiteral("0.05"));
        environment.insert(QStringLiteral("STATWICK_RECONNECT_INTERVAL"), QStringLiteral("0.1"));
        // TSAN_OPTIONS is always passed on, and it is empty when this process has none.
        environment.insert(QStringLiteral("TSAN_OPTIONS"), qEnvironmentVariable("TSAN_OPTIONS"));
        // What names the port file's folder, as the program's server hands it on.
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
            // Each of these is copied only when set, so the helper finds the port file in the same
            // folder the test server wrote it to.
            if (qEnvironmentVariableIsSet(name)) {
                environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
            }
        }
        process_.setProcessEnvironment(environment);
        // The helper gets three arguments: the bundle id, this test process's pid standing in for
        // the program, and the logs folder.
        process_.start(QStringLiteral(STATWICK_PATH), {bundleId_, QString::number(::getpid()), logs_});
        ASSERT_TRUE(process_.waitForStarted(10000));
    }

    void setStatus(const QString& status)
    {
        PlistDict dict;
        dict.insert(QStringLiteral("AppTerminationStatus"), status);
        ASSERT_TRUE(PropertyList::writeFile(support_ + QStringLiteral("/.config.plist"), QVariant::fromValue(dict)));
    }

    static QByteArray configuration()
    {
        RYGALogManager config;
        config.setGa4Identifier(QStringLiteral("G-T"));
        config.setProductName(QStringLiteral("Probe"));
        // The configuration sets identifier "G-T" and product "Probe" and travels on tag 1.
        // eventFrame uses tag 2.
        return QVDAFrame::build(config.archivedData(), 1);
    }

    static QByteArray eventFrame(const QString& action)
    {
        return QVDAFrame::build(
            GAEvent::eventWithCategory(QStringLiteral("Test"), action, QStringList{QStringLiteral("x")}).archivedData(), 2);
    }

    QString reports() const { return readAll(logs_ + QStringLiteral("/GALog/reports.log")); }
    QString helperLog() const { return readAll(logs_ + QStringLiteral("/GALog/Statwick.log")); }

    bool finishedWithZero()
    {
        // The check passes only if the helper exits normally with code 0 within 30 s.
        return process_.waitForFinished(30000) && process_.exitStatus() == QProcess::NormalExit
               && process_.exitCode() == 0;
    }

    // Runs the helper against a test server through one normal session that ends with `status` left behind.
    void sessionEndingWith(const QString& status)
    {
        LinkTest::TestLinkServer server;
        server.writePortFile(bundleId_);
        startStatwick();
        LinkTest::FrameStream link(server.accept());
        ASSERT_GE(link.fd(), 0);
        ASSERT_TRUE(LinkTest::sendAll(link.fd(), configuration() + eventFrame(QStringLiteral("Done"))));
        ASSERT_TRUE(waitUntil([&] { return reports().contains(QStringLiteral("ep.qv_action=Done&")); }));
        // The status is written before the lock is released, so it is already in place when the
        // helper sees the program end.
        setStatus(status);
        lock_->release();
    }

    QString bundleId_;
    QString support_;
    QString logs_;
    std::unique_ptr<LinkTest::HeldLock> lock_;
    QProcess process_;
};

}  // namespace

TEST_F(StatwickProcessTest, SurvivesMalformedFramesAndReportsCloseAfterANormalEnd)
{
    LinkTest::TestLinkServer server;
    server.writePortFile(bundleId_);
    startStatwick();
    {
        LinkTest::FrameStream link(server.accept());
        ASSERT_GE(link.fd(), 0);
        QByteArray traffic = configuration();
        // Each malformed frame must be dropped without ending the link: non-archive bytes, a
        // configuration on the event tag, an event on the configuration tag, and tag 3, which
        // neither side uses.
        traffic += QVDAFrame::build("not an archive", 2);
        traffic += QVDAFrame::build(RYGALogManager().archivedData(), 2);  // a configuration on the event tag
        traffic += QVDAFrame::build(GAEvent().archivedData(), 1);         // an event on the configuration tag
        traffic += QVDAFrame::build("whatever", 3);
        traffic += eventFrame(QStringLiteral("Done"));
        // Sent a byte at a time: frames split anywhere are read whole.
        for (char c : traffic) {
            ASSERT_TRUE(LinkTest::sendAll(link.fd(), QByteArray(1, c)));
        }
        ASSERT_TRUE(waitUntil([&] { return reports().contains(QStringLiteral("ep.qv_action=Done&")); }));
        // At this point there is exactly one "ga4 " entry, so of all these frames only the Done
        // event was reported.
        EXPECT_EQ(reports().count(QStringLiteral("ga4 ")), 1);
        // "whatever" is 8 bytes, so the unknown tag-3 frame is logged with data length 8.
        EXPECT_TRUE(helperLog().contains(QStringLiteral("receivedTag = 3, data length = 8")));
        EXPECT_TRUE(reports().contains(QStringLiteral("&tid=G-T&ep.qv_productname=Probe&")));

        setStatus(QStringLiteral("exited"));
        lock_->release();
    }
    // Once the lock is released with status "exited", the helper reports and exits 0 on its own.
    ASSERT_TRUE(finishedWithZero());
    const QString text = reports();
    // The Close report carries label1 "null", and the JSON form of the event also names Close.
    EXPECT_TRUE(text.contains(QStringLiteral("ep.qv_category=CrashRate&ep.qv_action=Close&ep.qv_label1=null&")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"event_action\":\"Close\"")));
    EXPECT_FALSE(text.contains(QStringLiteral("Crash&")));
    EXPECT_TRUE(helperLog().contains(QStringLiteral("mainAppStatus: exited")));
    EXPECT_TRUE(helperLog().contains(QStringLiteral("all GA operations are finished...")));
}

TEST_F(StatwickProcessTest, HostileArchivesAreDroppedAndTheNextFrameIsReported)
{
    // Archives that once killed the helper: 100,000 nested arrays (stack
    // overflow in the reader), texts and keys holding U+0000 (an assertion),
    // and a reference loop.
    QList<QByteArray> hostile;
    {
        BinaryPlistBuilder deep(4);
        int inner = deep.ascii("x");
        // Each pass wraps the previous object in a new one-element array, giving 100,000 levels
        // around the string "x".
        for (int i = 0; i < 100000; ++i) {
            inner = deep.array({inner});
        }
        // Every hostile archive is a dict whose $class is GAEvent, so only the hostile field sets
        // it apart from a usable event.
        hostile << deep.build(deep.dict({deep.ascii("$class"), deep.ascii("_labels")}, {deep.ascii("GAEvent"), inner}));
    }
    {
        BinaryPlistBuilder text;
        hostile << text.build(text.dict({text.ascii("$class"), text.ascii("_category")},
                                        {text.ascii("GAEvent"), text.utf16(QStringLiteral("Sc\u0000an"))}));
    }
    {
        BinaryPlistBuilder key;
        hostile << key.build(key.dict({key.ascii("$class"), key.utf16(QStringLiteral("_cat\u0000egory"))},
                                      {key.ascii("GAEvent"), key.ascii("Scan")}));
    }
    {
        BinaryPlistBuilder loop;
        const int labels = loop.array({});
        // The array's second element is the array itself, which forms a reference loop.
        loop.setArray(labels, {loop.ascii("a"), labels});
        hostile << loop.build(loop.dict({loop.ascii("$class"), loop.ascii("_labels")}, {loop.ascii("GAEvent"), labels}));
    }
    // The deep archive is under 1,000,000 bytes, so it is the nesting, not the size, that the
    // helper must cope with.
    EXPECT_LT(hostile.first().size(), 1000 * 1000);

    LinkTest::TestLinkServer server;
    server.writePortFile(bundleId_);
    startStatwick();
    LinkTest::FrameStream link(server.accept());
    ASSERT_GE(link.fd(), 0);
    ASSERT_TRUE(LinkTest::sendAll(link.fd(), configuration()));
    for (const QByteArray& archive : hostile) {
        // Each archive is sent on both tags. That is why each drop message below is expected once
        // per archive, four times each.
        ASSERT_TRUE(LinkTest::sendAll(link.fd(), QVDAFrame::build(archive, 2) + QVDAFrame::build(archive, 1)));
    }
    ASSERT_TRUE(LinkTest::sendAll(link.fd(), eventFrame(QStringLiteral("Done"))));
    ASSERT_TRUE(waitUntil([&] { return reports().contains(QStringLiteral("ep.qv_action=Done&")); }));
    // The helper must still be running after all the hostile frames.
    EXPECT_EQ(process_.state(), QProcess::Running);
    EXPECT_EQ(reports().count(QStringLiteral("ga4 ")), 1);
    EXPECT_EQ(helperLog().count(QStringLiteral("dropped an event frame that holds no usage event")), hostile.size());
    EXPECT_EQ(helperLog().count(QStringLiteral("dropped a configuration frame that holds no configuration")),
              hostile.size());
    // The configuration sent first still holds.
    EXPECT_TRUE(reports().contains(QStringLiteral("&tid=G-T&ep.qv_productname=Probe&")));
}

TEST_F(StatwickProcessTest, ReportsCrashWhenTheStatusIsStillRunning)
{
    sessionEndingWith(QStringLiteral("running"));
    ASSERT_TRUE(finishedWithZero());
    EXPECT_TRUE(reports().contains(QStringLiteral("ep.qv_category=CrashRate&ep.qv_action=Crash&")));
    EXPECT_TRUE(reports().contains(QStringLiteral("\"event_action\":\"Crash\"")));
}

TEST_F(StatwickProcessTest, BadLengthClosesTheLinkAndTheHelperReconnects)
{
    LinkTest::TestLinkServer server;
    server.writePortFile(bundleId_);
    startStatwick();
    {
        LinkTest::FrameStream link(server.accept());
        ASSERT_GE(link.fd(), 0);
        QByteArray huge(8, '\0');
        // 1 << 40 is 1099511627776. The value is copied in native byte order as the 8-byte length
        // header, and the helper refuses it and closes the link.
        const quint64 length = 1ULL << 40;
        std::memcpy(huge.data(), &length, 8);
        ASSERT_TRUE(LinkTest::sendAll(link.fd(), huge));
        EXPECT_TRUE(link.waitClosed());
    }
    // The program still runs: the helper comes back and reads normally.
    LinkTest::FrameStream again(server.accept(30s));
    ASSERT_GE(again.fd(), 0);
    ASSERT_TRUE(LinkTest::sendAll(again.fd(), configuration() + eventFrame(QStringLiteral("Again"))));
    EXPECT_TRUE(waitUntil([&] { return reports().contains(QStringLiteral("ep.qv_action=Again&")); }));
    EXPECT_TRUE(helperLog().contains(QStringLiteral("bad frame length 1099511627776")));
    EXPECT_TRUE(helperLog().contains(QStringLiteral("Attempting to reconnect in 0 seconds...")));
}

TEST_F(StatwickProcessTest, GivesUpAfterFiveFailedReconnectsWithoutAClosingReport)
{
    LinkTest::TestLinkServer server;
    // The port file holds "not a port", so every connection attempt fails.
    server.writePortFile(bundleId_, "not a port");
    startStatwick();
    ASSERT_TRUE(finishedWithZero());
    const QString log = helperLog();
    // One first attempt plus five reconnects gives 6 connection errors and 5 reconnect lines. The
    // helper then gives up, exits 0, and writes no CrashRate report.
    EXPECT_EQ(log.count(QStringLiteral("Error connecting to Statwick Process Server")), 6);
    EXPECT_EQ(log.count(QStringLiteral("Attempting to reconnect")), 5);
    EXPECT_TRUE(log.contains(QStringLiteral("Max reconnect attempts reached. Will not attempt to reconnect.")));
    EXPECT_FALSE(reports().contains(QStringLiteral("CrashRate")));
}

TEST_F(StatwickProcessTest, WithoutArgumentsItEndsAtOnce)
{
    // With only the bundle id and no pid or logs folder, the helper exits at once with code 2.
    process_.start(QStringLiteral(STATWICK_PATH), {bundleId_});
    ASSERT_TRUE(process_.waitForFinished(10000));
    EXPECT_EQ(process_.exitCode(), 2);
}

TEST(StatwickPortFile, OnlyADecimalPortInAFileOfOurOwn)
{
    QTemporaryDir dir;
    const auto portOf = [&](const QByteArray& contents) {
        const QString path = dir.path() + QStringLiteral("/port.txt");
        QFile file(path);
        // Truncate makes each call's contents replace the previous ones.
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(contents);
        file.close();
        return QVDASocketClient::readPort(path);
    };
    // Only plain decimal text in 1..65535 gives a port. "0", out-of-range values, signs, spaces, a
    // trailing newline, letters, empty text and a missing file all give 0.
    EXPECT_EQ(portOf("8080"), 8080);
    EXPECT_EQ(portOf("1"), 1);
    EXPECT_EQ(portOf("65535"), 65535);
    EXPECT_EQ(portOf("0"), 0);
    EXPECT_EQ(portOf("65536"), 0);
    EXPECT_EQ(portOf("-80"), 0);
    EXPECT_EQ(portOf(" 80"), 0);
    EXPECT_EQ(portOf("80\n"), 0);
    EXPECT_EQ(portOf("8o"), 0);
    EXPECT_EQ(portOf(""), 0);
    EXPECT_EQ(portOf("123456789"), 0);
    EXPECT_EQ(QVDASocketClient::readPort(dir.path() + QStringLiteral("/missing")), 0);
    // As root the file can be handed to uid 65534. A port file owned by another user must read as
    // 0 even when its contents are valid.
    if (runningAsRoot()) {
        const QString path = dir.path() + QStringLiteral("/port.txt");
        portOf("8080");
        ASSERT_EQ(::chown(path.toLocal8Bit().constData(), 65534, 65534), 0);
        EXPECT_EQ(QVDASocketClient::readPort(path), 0);
    }
}
