/*
 * Tests ResourceValues::read on regular files, hidden names, .app folders, links, FIFOs and
 * sockets, and the ItemIdentity taken from what it read. It also tests volume lookup through a
 * MountTable parsed from mountinfo text. Finally it tests FilePath's byte-level helpers: they
 * normalise paths, split off components and extensions, and carry paths through file URLs and
 * settings texts without losing bytes. They also shorten names to a byte limit and find on disk
 * again a path that went through text. Paths are raw bytes throughout.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "Foundation/ResourceValues.h"
#include "TestSupport.h"

namespace {

class ResourceValuesTest : public TempHomeTest {
protected:
    // ResourceValues takes byte paths, so the relative name is joined to the scratch folder and
    // encoded with the local file-name encoding.
    QByteArray at(const QString& relative) const { return QFile::encodeName(scratch() + "/" + relative); }
};

}  // namespace

TEST_F(ResourceValuesTest, RegularFileAndFolders)
{
    writeFile("plain.txt", "hello");
    writeFile(".secret", "x");
    QDir(scratch()).mkpath("Some.app/Contents");
    QDir(scratch()).mkpath("dir.app.bak");

    const auto file = ResourceValues::read(at("plain.txt"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name, "plain.txt");
    EXPECT_TRUE(file->isRegularFile);
    EXPECT_FALSE(file->isDirectory);
    EXPECT_FALSE(file->isAliasFile);
    // hello is 5 bytes.
    EXPECT_EQ(file->totalFileSize, 5);
    EXPECT_TRUE(file->isReadable);
    EXPECT_TRUE(file->isWritable);
    EXPECT_FALSE(file->isHidden);
    EXPECT_FALSE(file->isApplication);
    EXPECT_NE(file->inode, 0u);
    EXPECT_GT(file->modificationTimeNs, 0);

    EXPECT_TRUE(ResourceValues::read(at(".secret"))->isHidden);
    const auto app = ResourceValues::read(at("Some.app"));
    // Only a folder whose last extension is app counts as an application; dir.app.bak ends in bak.
    EXPECT_TRUE(app->isDirectory && app->isApplication);
    EXPECT_FALSE(ResourceValues::read(at("dir.app.bak"))->isApplication);
    EXPECT_FALSE(ResourceValues::read(at("missing")));
}

// The identity of what was read: the status-change time with the rest, so a
// file rewritten in place with its size and times put back is not it; a
// bundle's values alone say nothing of its members (its reading notes them).
TEST_F(ResourceValuesTest, TheIdentityIsWhatWasReadToTheStatusChangeTime)
{
    const QByteArray file = QFile::encodeName(writeFile("doc.txt", "as read"));
    const auto values = ResourceValues::read(file);
    ASSERT_TRUE(values);
    struct stat st {};
    ASSERT_EQ(::lstat(file.constData(), &st), 0);
    const ItemIdentity identity = values->identity();
    // The status-change time is seconds times 1000000000 plus the nanosecond part, as lstat
    // reports it.
    EXPECT_EQ(identity.statusChangeTimeNs, int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec);
    EXPECT_TRUE(identity.matches(st));
    // The new text has the same 7 bytes and the old times are put back, yet the status-change time
    // moves, so the identity no longer matches.
    ASSERT_TRUE(rewriteInPlaceKeepingTimes(file, "AS READ"));
    ASSERT_EQ(::lstat(file.constData(), &st), 0);
    EXPECT_FALSE(identity.matches(st));

    QDir(scratch()).mkpath("Tool.app/Contents");
    // A bundle's own values say nothing of its members, so members stays empty.
    EXPECT_FALSE(ResourceValues::read(at("Tool.app"))->identity().members.has_value());
}

TEST_F(ResourceValuesTest, LinksFifosAndSocketsAreAliasesAndNeverOpened)
{
    writeFile("target.bin", QByteArray(1000, 'x'));
    // The link's size is the length of its target text: target.bin is 10 bytes.
    ASSERT_EQ(symlink("target.bin", at("link").constData()), 0);
    ASSERT_EQ(symlink("nowhere", at("dangling").constData()), 0);
    // Opening a FIFO with no writer would block, so a read that returns at all shows the FIFO was
    // never opened.
    ASSERT_EQ(mkfifo(at("fifo").constData(), 0600), 0);

    const auto link = ResourceValues::read(at("link"));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isAliasFile);
    EXPECT_TRUE(link->isSymbolicLink);
    EXPECT_FALSE(link->isRegularFile);
    EXPECT_EQ(link->totalFileSize, 10);  // the link text, not the target
    EXPECT_TRUE(ResourceValues::read(at("dangling"))->isAliasFile);

    // Reading the values of a FIFO with no writer returns: it is never opened.
    const auto fifo = ResourceValues::read(at("fifo"));
    ASSERT_TRUE(fifo);
    EXPECT_TRUE(fifo->isAliasFile);
    EXPECT_FALSE(fifo->isRegularFile);

    const QByteArray socketPath = at("sock");
    const int sock = boundUnixSocket(socketPath);
    ASSERT_GE(sock, 0) << std::strerror(errno);
    const auto socketValues = ResourceValues::read(socketPath);
    // Closing before the checks keeps the descriptor from leaking if an assertion ends the test.
    close(sock);
    ASSERT_TRUE(socketValues);
    EXPECT_TRUE(socketValues->isAliasFile);
}

TEST_F(ResourceValuesTest, VolumesOfTmpfsAndTheMainVolumeDiffer)
{
    writeFile("main.txt", "x");
    const auto main = ResourceValues::read(at("main.txt"));
    ASSERT_TRUE(main && main->volumeURL);
    // The volume is given as its mount point, which is a byte prefix of the scratch path.
    EXPECT_TRUE(QFile::encodeName(scratch()).startsWith(*main->volumeURL));

    if (!QFileInfo::exists("/dev/shm")) {
        GTEST_SKIP() << "no /dev/shm";
    }
    QTemporaryDir shm("/dev/shm/twinsweep-XXXXXX");
    ASSERT_TRUE(shm.isValid());
    QFile file(shm.path() + "/f");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto onShm = ResourceValues::read(QFile::encodeName(shm.path() + "/f"));
    ASSERT_TRUE(onShm && onShm->volumeURL);
    // A file under /dev/shm resolves to that mount point, which is a different volume yet still
    // counts as local.
    EXPECT_EQ(*onShm->volumeURL, "/dev/shm");
    EXPECT_NE(*onShm->volumeURL, *main->volumeURL);
    EXPECT_TRUE(onShm->volumeIsLocal);
}

TEST_F(ResourceValuesTest, MountTableParsesEscapesAndKnowsRemoteAndPseudoSystems)
{
    // Each line holds mount ID, parent ID, major:minor, root, mount point, options, optional
    // fields, a lone dash, then file system type and source; the malformed last line is dropped,
    // which leaves five entries.
    const QString info = writeFile(
        "mountinfo",
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "30 22 8:2 / /my\\040disk rw shared:1 - ext4 /dev/sda2 rw\n"
        "31 22 0:40 / /net rw - nfs4 server:/x rw\n"
        "32 22 0:41 / /home/u/remote rw - fuse.sshfs u@h: rw\n"
        "33 22 0:5 / /proc rw - proc proc rw\n"
        "garbage line\n");
    const auto table = MountTable::read(info);
    ASSERT_EQ(table->entries().size(), 5u);
    // The octal escape \040 in the mount point is read back as a space.
    EXPECT_EQ(table->entries()[1].mountPoint, "/my disk");
    EXPECT_EQ(table->volumeFor("/my disk/f", makedev(8, 2))->mountPoint, "/my disk");
    // /my diskette begins with the bytes of /my disk but is not below it, so it falls to the root
    // mount.
    EXPECT_EQ(table->volumeFor("/my diskette/f", makedev(8, 1))->mountPoint, "/");
    // A path below a mount but on another device (a bind or a stale table)
    // still resolves by prefix.
    EXPECT_EQ(table->volumeFor("/net/a", makedev(9, 9))->mountPoint, "/net");
    // nfs4 and fuse.sshfs count as remote, while ext4 and tmpfs count as local; proc and sysfs are
    // pseudo file systems, but tmpfs is not.
    EXPECT_FALSE(MountTable::isLocalFileSystem("nfs4"));
    EXPECT_FALSE(MountTable::isLocalFileSystem("fuse.sshfs"));
    EXPECT_TRUE(MountTable::isLocalFileSystem("ext4"));
    EXPECT_TRUE(MountTable::isLocalFileSystem("tmpfs"));
    EXPECT_TRUE(MountTable::isPseudoFileSystem("proc"));
    EXPECT_TRUE(MountTable::isPseudoFileSystem("sysfs"));
    EXPECT_FALSE(MountTable::isPseudoFileSystem("tmpfs"));
}

TEST(FilePathTest, NormalisingAndComponents)
{
    // Repeated slashes and . parts are dropped, .. removes the part before it, a trailing slash
    // goes, and .. at the root stays at the root.
    EXPECT_EQ(FilePath::normalized("/a/"), "/a");
    EXPECT_EQ(FilePath::normalized("//a//b/./c/../d"), "/a/b/d");
    EXPECT_EQ(FilePath::normalized("/.."), "/");
    EXPECT_EQ(FilePath::normalized("/"), "/");
    EXPECT_EQ(FilePath::lastComponent("/a/b.txt"), "b.txt");
    EXPECT_EQ(FilePath::lastComponent("/a/b/"), "b");
    EXPECT_EQ(FilePath::parentFolder("/a/b.txt"), "/a");
    EXPECT_EQ(FilePath::parentFolder("/b.txt"), "/");
    EXPECT_EQ(FilePath::parentFolder("/"), "/");
    // Only the last extension is returned, with its case kept; a name that is just a leading dot
    // plus a word, or a dot in a folder name, gives none.
    EXPECT_EQ(FilePath::pathExtension("/a/x.tar.GZ"), "GZ");
    EXPECT_EQ(FilePath::pathExtension("/a/.bashrc"), "");
    EXPECT_EQ(FilePath::pathExtension("/a.d/noext"), "");
    // The match ends at a component boundary, so /ab is not below /a, and every path is below the
    // root.
    EXPECT_TRUE(FilePath::isSameOrBelow("/a/b", "/a"));
    EXPECT_TRUE(FilePath::isSameOrBelow("/a", "/a"));
    EXPECT_FALSE(FilePath::isSameOrBelow("/ab", "/a"));
    EXPECT_TRUE(FilePath::isSameOrBelow("/x", "/"));
}

TEST(FilePathTest, UrlsAndSettingsTextsKeepEveryByte)
{
    const QByteArray odd = "/R/r\xff\xfeoot/x y%#?.txt";
    // Bytes outside UTF-8 and the characters space, percent, hash and question mark all survive
    // the round trip through a file URL.
    EXPECT_EQ(FilePath::fromFileUrl(FilePath::fileUrl(odd)), odd);
    // A dropped item arrives as a URI list entry.
    EXPECT_EQ(FilePath::fromFileUrl(QUrl::fromEncoded("file:///R/r%FF%FEoot")), QByteArray("/R/r\xff\xfeoot"));
    EXPECT_EQ(FilePath::fromFileUrl(QUrl::fromLocalFile(QStringLiteral("/h\u00e9/a b"))), QByteArray("/h\xc3\xa9/a b"));
    EXPECT_EQ(FilePath::fileUrl("/h\xc3\xa9/a b"), QUrl::fromLocalFile(QStringLiteral("/h\u00e9/a b")));

    // UTF-8 paths stay plain texts, as older settings files hold them.
    EXPECT_EQ(FilePath::storedText("/h\xc3\xa9/a b"), QStringLiteral("/h\u00e9/a b"));
    EXPECT_EQ(FilePath::fromStoredText(QStringLiteral("/h\u00e9/a b")), QByteArray("/h\xc3\xa9/a b"));
    // One case reads like a file URL and must come back as that same path, not be parsed as a URL.
    for (const QByteArray& path : {odd, QByteArray("/plain"), QByteArray("file:/looks/like/a/url"),
                                   QByteArray("/\xef\xbf\xbd")}) {
        // The text survives being written out as UTF-8 and read back.
        const QString text = QString::fromUtf8(FilePath::storedText(path).toUtf8());
        EXPECT_EQ(FilePath::fromStoredText(text), path) << text.toStdString();
    }
    // Two different byte paths must not share a stored text, or reading back could not tell them
    // apart.
    EXPECT_NE(FilePath::storedText(odd), FilePath::storedText("/R/r\xef\xbf\xbd\xef\xbf\xbdoot/x y%#?.txt"));
}

TEST(FilePathTest, FittedNamesKeepTheExtensionAndWholeCharacters)
{
    EXPECT_EQ(FilePath::fittedName("short.txt", 245), "short.txt");
    // 300 a plus .txt is 304 bytes; with a limit of 245, the 4-byte extension stays and 241 a fill
    // the rest.
    EXPECT_EQ(FilePath::fittedName(QByteArray(300, 'a') + ".txt", 245), QByteArray(241, 'a') + ".txt");
    // Two-byte characters: the cut falls before a whole one.
    const QByteArray accents = QString(100, QChar(0xE9)).toUtf8() + ".jpg";
    // Each é is 2 bytes in UTF-8, so a 100-byte limit minus the 4 bytes of .jpg leaves 96 bytes,
    // which is 48 whole characters.
    const QByteArray fitted = FilePath::fittedName(accents, 100);
    EXPECT_EQ(fitted, QString(48, QChar(0xE9)).toUtf8() + ".jpg");
    // An extension too long to keep is cut with the rest.
    EXPECT_EQ(FilePath::fittedName("a." + QByteArray(300, 'x'), 50), "a." + QByteArray(48, 'x'));
}

// A chooser hands out decoded names; a folder whose name is not UTF-8 must
// still be found on disk, and an ambiguous one is left alone.
TEST(FilePathTest, PathsThatWentThroughTextAreFoundOnDisk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    const QByteArray odd = root + "/r\xff\xfeoot";
    ASSERT_EQ(::mkdir(odd.constData(), 0700), 0);
    ASSERT_EQ(::mkdir((odd + "/inner").constData(), 0700), 0);

    // Decoding and encoding again changes the bytes, so the text no longer names the folder;
    // onDisk finds the real bytes on disk.
    const QByteArray viaText = QFile::encodeName(QFile::decodeName(odd + "/inner"));
    ASSERT_NE(viaText, odd + "/inner");
    EXPECT_EQ(FilePath::onDisk(viaText), odd + "/inner");
    EXPECT_EQ(FilePath::onDisk(odd), odd);
    EXPECT_EQ(FilePath::onDisk(root + "/missing"), root + "/missing");

    // Two names that decode alike: the text cannot tell which was meant.
    ASSERT_EQ(::mkdir((root + "/r\xfe\xffoot").constData(), 0700), 0);
    const QByteArray ambiguous = QFile::encodeName(QFile::decodeName(odd));
    EXPECT_EQ(FilePath::onDisk(ambiguous), ambiguous);
}
