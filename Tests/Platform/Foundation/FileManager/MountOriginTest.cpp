// What a mount's table entry tells of the storage it shows: a folder of
// this machine (looked through by the removal), one of this machine that
// cannot be told, or other storage.
#include "Foundation/MountOrigin.h"
#include "Foundation/ResourceValues.h"

#include "TestSupport.h"

#include <QFile>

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
