// What a mount's table entry tells of the storage it shows: a folder of
// this machine (looked through by the removal), one of this machine that
// cannot be told, or other storage.
#include "Foundation/MountOrigin.h"
#include "Foundation/ResourceValues.h"

#include "RcloneView.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <memory>

#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <net/if.h>
#include <pwd.h>
#include <unistd.h>

namespace {

class MountOriginTest : public TempHomeTest {};

MountOrigin originOf(const QByteArray& type, const QByteArray& source)
{
    MountEntry entry;
    entry.mountPoint = "/nowhere/mounted";
    entry.fileSystemType = type;
    entry.source = source;
    return MountOrigin::of(entry);
}

TEST_F(MountOriginTest, AMountOfThisMachineShowsItsFolderAndOneOfAnotherDoesNot)
{
    const QByteArray config = qgetenv("XDG_CONFIG_HOME") + "/rclone/rclone.conf";
    ASSERT_TRUE(writeFileBytes(config, "[nas]\ntype = sftp\nhost = nas.example.org\n\n"
                                       "[self]\ntype = sftp\nhost = localhost\nuser = root\n\n"
                                       "[here]\ntype = local\n\n"
                                       "[via]\ntype = alias\nremote = here:/srv/data\n\n"
                                       "[secret]\ntype = crypt\nremote = here:/srv/vault\n\n"
                                       "[cloud]\ntype = drive\n"));
    char name[256] = {};
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    struct Case {
        QByteArray type;
        QByteArray source;
        MountOrigin::Kind kind;
        QByteArray folder;
    };
    const Case cases[] = {
        {"fuse.sshfs", "me@127.0.0.1:/srv/photos", MountOrigin::Kind::local, "/srv/photos"},
        {"fuse.sshfs", "localhost:/srv/photos", MountOrigin::Kind::local, "/srv/photos"},
        {"fuse.sshfs", QByteArray(name) + ":/srv/photos", MountOrigin::Kind::local, "/srv/photos"},
        {"fuse.sshfs", "me@[::1]:/srv/photos", MountOrigin::Kind::local, "/srv/photos"},
        {"fuse.sshfs", "me@nas.example.org:/srv/photos", MountOrigin::Kind::other, {}},
        {"fuse.sshfs", "me@192.168.1.20:/srv/photos", MountOrigin::Kind::other, {}},
        {"nfs4", "127.0.0.1:/export", MountOrigin::Kind::local, "/export"},
        {"cifs", "//localhost/share", MountOrigin::Kind::unresolved, {}},
        {"cifs", "//nas/share", MountOrigin::Kind::other, {}},
        {"fuse.rclone", "/srv/photos", MountOrigin::Kind::local, "/srv/photos"},
        {"fuse.rclone", ":local:/srv/photos", MountOrigin::Kind::local, "/srv/photos"},
        {"fuse.rclone", ":sftp,host=127.0.0.1,port=2222:/srv/photos", MountOrigin::Kind::local, "/srv/photos"},
        {"fuse.rclone", ":sftp,host=nas.example.org:/srv/photos", MountOrigin::Kind::other, {}},
        {"fuse.rclone", "nas:photos", MountOrigin::Kind::other, {}},
        {"fuse.rclone", "self:/srv/photos", MountOrigin::Kind::local, "/srv/photos"},
        {"fuse.rclone", "here:/srv/photos", MountOrigin::Kind::local, "/srv/photos"},
        {"fuse.rclone", "via:photos", MountOrigin::Kind::local, "/srv/data/photos"},
        {"fuse.rclone", "secret:", MountOrigin::Kind::unresolved, {}},
        {"fuse.rclone", "cloud:photos", MountOrigin::Kind::other, {}},
        {"fuse.rclone", "unknown:photos", MountOrigin::Kind::unresolved, {}},
        {"fuse.bindfs", "/no/such/folder", MountOrigin::Kind::other, {}},
        {"ext4", "/dev/sda1", MountOrigin::Kind::other, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.type + " " + c.source).toStdString());
        const MountOrigin origin = originOf(c.type, c.source);
        EXPECT_EQ(origin.kind, c.kind);
        EXPECT_EQ(origin.folders.value(0), c.folder);
    }
    // A view named by a folder of this machine shows that folder.
    const QByteArray folder = QFile::encodeName(scratch());
    EXPECT_EQ(originOf("fuse", folder).folders.value(0), folder);
    EXPECT_TRUE(originOf("fuse.bindfs", folder).sameNames);
    EXPECT_FALSE(originOf("fuse", folder).sameNames);
    // A login path without a folder is the home of the user it names.
    const struct passwd* root = ::getpwnam("root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(originOf("fuse.sshfs", "root@localhost:").folders.value(0), QByteArray(root->pw_dir));
}

// A connection to the unspecified address, or to an address of one of
// this machine's interfaces, ends on this machine as one to the loopback
// does: a mount made so shows a local folder.
TEST_F(MountOriginTest, EveryAddressThatReachesThisMachineIsThisMachine)
{
    for (const QByteArray host : {"0.0.0.0", "::", "[::]", "::ffff:0.0.0.0", "::ffff:127.0.0.1", "127.1.2.3", "[::1]"}) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_TRUE(MountOrigin::isThisMachine(host));
    }
    QList<QByteArray> own;
    struct ifaddrs* interfaces = nullptr;
    ASSERT_EQ(::getifaddrs(&interfaces), 0);
    for (const struct ifaddrs* i = interfaces; i; i = i->ifa_next) {
        char text[INET6_ADDRSTRLEN] = {};
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET) {
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
            own << QByteArray(text) << "::ffff:" + QByteArray(text);
        } else if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
            ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            own << '[' + QByteArray(text) + ']';
            if (v6->sin6_scope_id != 0) {
                own << QByteArray(text) + '%' + QByteArray(i->ifa_name);  // link-local, with its interface
            }
        }
    }
    ::freeifaddrs(interfaces);
    for (const QByteArray& host : own) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_TRUE(MountOrigin::isThisMachine(host));
    }
    // Documentation addresses, on no interface here; and what only looks like an address.
    for (const QByteArray host : {"203.0.113.7", "2001:db8::7", "::ffff:203.0.113.7", "0.0.0.1", "0.0.0.0.example.org"}) {
        SCOPED_TRACE(host.toStdString());
        ASSERT_FALSE(own.contains(host));
        EXPECT_FALSE(MountOrigin::isThisMachine(host));
    }
    EXPECT_EQ(originOf("fuse.sshfs", "me@0.0.0.0:/srv/photos").folders.value(0), QByteArray("/srv/photos"));
    EXPECT_EQ(originOf("fuse.sshfs", "me@[::]:/srv/photos").folders.value(0), QByteArray("/srv/photos"));
    EXPECT_EQ(originOf("fuse.rclone", ":sftp,host=0.0.0.0,port=2222:/srv/photos").kind, MountOrigin::Kind::local);
    EXPECT_EQ(originOf("nfs", "[::]:/export").folders.value(0), QByteArray("/export"));
}

}  // namespace

namespace {

// Names a hosts file gives this machine's addresses are this machine, as the
// system's resolver would take them; other names, and names only a name
// server could tell, are not. The machine's own hosts file is not touched.
TEST_F(MountOriginTest, ANameTheHostsFileGivesThisMachineIsThisMachine)
{
    const QByteArray hosts = QFile::encodeName(scratch()) + "/hosts";
    ASSERT_TRUE(writeFileBytes(hosts, "127.0.0.1\tlocalhost photo-box  # the old name\n"
                                      "127.0.1.1 den.example.org den\n"
                                      "::1 ip6-localhost ip6-loopback\n"
                                      "203.0.113.9 nas nas.example.org\n"
                                      "# 127.0.0.1 commented\n"));
    MountOrigin::setHostsFile(hosts);
    const std::shared_ptr<void> restore(nullptr, [](void*) { MountOrigin::setHostsFile({}); });
    for (const QByteArray host : {"photo-box", "PHOTO-BOX", "den", "den.example.org", "den.example.org.", "ip6-loopback"}) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_TRUE(MountOrigin::isThisMachine(host));
    }
    for (const QByteArray host : {"nas", "nas.example.org", "commented", "elsewhere", "the", "old"}) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_FALSE(MountOrigin::isThisMachine(host));
    }
    EXPECT_EQ(originOf("fuse.sshfs", "me@photo-box:/srv/photos").folders.value(0), QByteArray("/srv/photos"));
    EXPECT_EQ(originOf("fuse.rclone", ":sftp,host=den:/srv/photos").kind, MountOrigin::Kind::local);
    EXPECT_EQ(originOf("fuse.sshfs", "me@nas:/srv/photos").kind, MountOrigin::Kind::other);
}

class RcloneOriginTest : public MountOriginTest {
protected:
    // The origin of the mount at `view`.
    static MountOrigin originAt(const QString& view)
    {
        const QByteArray path = QFile::encodeName(view);
        struct stat st {};
        EXPECT_EQ(::stat(path.constData(), &st), 0);
        const auto mounts = MountTable::read();
        const MountEntry* entry = mounts->volumeFor(path, st.st_dev);
        EXPECT_TRUE(entry && entry->mountPoint == path);
        return entry ? MountOrigin::of(*entry) : MountOrigin();
    }
};

// rclone mounts of this machine made the ways a user makes them, each told
// what it shows: a local remote whose path is where the daemon was started
// (so the command line names no folder), a configuration the daemon was
// given only in its environment (a file, or the remote itself), options
// between the remote and the mount point. Other storage given so stays
// other storage.
TEST_F(RcloneOriginTest, AMountIsResolvedHoweverItsDaemonWasToldOfItsRemote)
{
    const QString d = scratch() + "/D";
    const QByteArray photos = QFile::encodeName(d + "/photos");
    ASSERT_TRUE(QDir().mkpath(d + "/photos"));
    const QString config = scratch() + "/elsewhere.conf";
    ASSERT_TRUE(writeFileBytes(QFile::encodeName(config), "[srv]\ntype = local\n"));
    struct Case {
        const char* what;
        QStringList words;  // the mount point is "view" in D (a new one each time)
        QStringList environment;
        MountOrigin::Kind kind;
        QByteArray folder;
    };
    const Case cases[] = {
        {"the daemon's own folder", {"--config", config, "srv:", "view"}, {}, MountOrigin::Kind::local, QFile::encodeName(d)},
        {"a relative path", {"--config", config, "srv:photos", "view"}, {}, MountOrigin::Kind::local, photos},
        {"a configuration file named in the environment", {"srv:photos", "view"}, {"RCLONE_CONFIG=" + config},
         MountOrigin::Kind::local, photos},
        {"a remote only in the environment", {"mine:photos", "view"}, {"RCLONE_CONFIG_MINE_TYPE=local"},
         MountOrigin::Kind::local, photos},
        {"an option between", {"--config", config, "srv:photos", "--vfs-cache-mode", "full", "view"}, {},
         MountOrigin::Kind::local, photos},
        {"parameters given on the spot", {"--config", config, "srv,case_sensitive=true:photos", "--dir-cache-time", "1m", "view"},
         {}, MountOrigin::Kind::local, photos},
        {"a backend given on the spot", {":local,case_sensitive=true:photos", "--read-only", "view"}, {},
         MountOrigin::Kind::local, photos},
        {"other storage", {":memory:", "--vfs-cache-mode", "full", "view"}, {}, MountOrigin::Kind::other, {}},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A daemon whose mount was taken off may still be ending.
        const QString name = "view" + QString::number(made++);
        QStringList words = c.words;
        words.last() = name;
        RcloneView view(d + '/' + name, d, words, c.environment);
        if (!view.mounted()) {
            GTEST_SKIP() << view.why().toStdString();
        }
        const MountOrigin origin = originAt(view.path());
        EXPECT_EQ(origin.kind, c.kind);
        EXPECT_EQ(origin.folders.value(0), c.folder);
    }
}

// What the daemon was told of times and caching: --no-modtime shows times
// of its own; a cache mode may hold writes, and answer from its cache.
TEST_F(RcloneOriginTest, AMountTellsWhetherItsTimesAndBytesAreTheLocalFilesOwn)
{
    const QString d = scratch() + "/D";
    ASSERT_TRUE(QDir().mkpath(d + "/photos"));
    struct Case {
        QStringList options;
        bool showsTimes;
        bool holdsWrites;
    };
    const Case cases[] = {
        {{}, true, false},
        {{"--no-modtime"}, false, false},
        {{"--vfs-cache-mode", "writes"}, true, true},
        {{"--vfs-cache-mode=full", "--no-modtime=true"}, false, true},
        {{"--vfs-cache-mode", "off"}, true, false},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const QString name = "view" + QString::number(made++);
        RcloneView view(d + '/' + name, d, QStringList{"--config", "/dev/null", "photos"} + c.options + QStringList{name});
        if (!view.mounted()) {
            GTEST_SKIP() << view.why().toStdString();
        }
        const MountOrigin origin = originAt(view.path());
        EXPECT_EQ(origin.kind, MountOrigin::Kind::local);
        EXPECT_EQ(origin.showsTimes, c.showsTimes);
        EXPECT_EQ(origin.holdsWrites, c.holdsWrites);
        EXPECT_EQ(origin.ownCache, c.holdsWrites);
    }
}

}  // namespace
