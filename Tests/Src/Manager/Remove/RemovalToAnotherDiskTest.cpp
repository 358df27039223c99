// Removals into a folder or the Trash on another disk: what arrives is the
// file as it was, holes and extended attributes too; and what cannot go as
// asked (a bundle that cannot leave its place whole, names the
// destination's disk does not allow) says why. What the user is told
// reaches the file's record; nothing is lost on the way.
#include "Manager/RemoveOperation.h"

#include "Foundation/Trash.h"

#include "Ext4Volume.h"
#include "RemoveTestSupport.h"
#include "WindowsNamesVolume.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#ifdef TWINSWEEP_HAVE_FUSE
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include "FuseMirror.h"
#include "FuseServer.h"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

class RemovalToAnotherDiskTest : public RemoveTestBase, public ::testing::WithParamInterface<bool> {
protected:
    bool toTrash() const { return GetParam(); }
    // The folder the removal moves into: the Trash, or `folder`.
    QString destination(const QString& folder) const
    {
        return toTrash() ? QFile::decodeName(Trash::filesFolder()) : folder;
    }

    // Runs one removal operation of `files` into `folder`.
    void removeInto(const QList<FileInfoPtr>& files, const QString& folder)
    {
        OperationQueue queue;
        queue.setMaxConcurrentOperationCount(1);
        state.removeQueue = &queue;
        queue.addOperation(std::make_shared<RemoveOperation>(group(files), QFile::encodeName(folder), state));
        queue.waitUntilAllOperationsAreFinished();
        state.removeQueue = nullptr;
    }

    // A bundle of four members under `folder`, as a scan records it.
    FileInfoPtr scannedBundle(const QString& folder)
    {
        const QByteArray bundle = QFile::encodeName(folder + "/Tool.app");
        for (const char* member : {"/Contents/Info.plist", "/Contents/MacOS/tool", "/Contents/Resources/icon.png",
                                   "/Contents/Resources/data.bin"}) {
            EXPECT_TRUE(writeFileBytes(bundle + member, QByteArray("member ") + member));
        }
        return recorded(bundle, true);
    }

    // On another disk: the Trash of a data folder on `volume`, or a
    // folder there.
    QString destinationOn(const QString& volume)
    {
        if (!toTrash()) {
            const QString dest = volume + "/dest";
            EXPECT_TRUE(QDir().mkpath(dest));
            return dest;
        }
        qputenv("XDG_DATA_HOME", QFile::encodeName(volume + "/data"));
        EXPECT_TRUE(Trash::createFolders());
        return QFile::decodeName(Trash::filesFolder());
    }

    RemoveState state;
};

#ifdef TWINSWEEP_HAVE_FUSE
// A folder shown at another place by a server that lists every file but
// opens none of those named `refused`: a mount logged in as a user who may
// see those files and not read them.
class RefusingView {
public:
    RefusingView(const QString& folder, const QString& mountPoint, const QStringList& refused)
    {
        folder_ = QFile::encodeName(folder).toStdString();
        for (const QString& name : refused) {
            refused_.push_back(QFile::encodeName(name).toStdString());
        }
        static struct fuse_operations operations = [] {
            struct fuse_operations ops {};
            ops.getattr = [](const char* path, struct stat* st, struct fuse_file_info*) {
                return FuseMirror::attributesOf(self().folder_ + path, st);
            };
            ops.readdir = [](const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
                             enum fuse_readdir_flags) { return FuseMirror::listFolder(self().folder_ + path, buffer, fill); };
            ops.open = [](const char* path, struct fuse_file_info* info) {
                const std::vector<std::string>& refused = self().refused_;
                if (std::find(refused.begin(), refused.end(), std::string(path)) != refused.end()) {
                    return -EACCES;
                }
                const int fd = ::open((self().folder_ + path).c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) {
                    return -errno;
                }
                info->fh = uint64_t(fd);
                return 0;
            };
            ops.read = [](const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info* info) {
                const ssize_t got = ::pread(int(info->fh), buffer, size, offset);
                return got < 0 ? -errno : int(got);
            };
            ops.release = [](const char*, struct fuse_file_info* info) { return ::close(int(info->fh)); };
            return ops;
        }();
        server_ = std::make_unique<FuseServer>(mountPoint, operations, this);
    }
    bool mounted() const { return server_->mounted(); }

private:
    static RefusingView& self() { return *static_cast<RefusingView*>(fuse_get_context()->private_data); }

    std::string folder_;
    std::vector<std::string> refused_;  // paths inside the view
    std::unique_ptr<FuseServer> server_;
};
#endif

// A file of `length` bytes at `path` that holds `data` at each of `at` and
// nothing elsewhere: a hole around every piece.
bool writeSparse(const QByteArray& path, off_t length, const QByteArray& data, std::initializer_list<off_t> at)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0640);
    if (fd < 0) {
        return false;
    }
    bool ok = ::ftruncate(fd, length) == 0;
    for (const off_t offset : at) {
        ok = ok && ::pwrite(fd, data.constData(), size_t(data.size()), offset) == data.size();
    }
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

// The extended attributes of `path` in the user's namespace, by name.
QMap<QByteArray, QByteArray> userAttributes(const QByteArray& path)
{
    QMap<QByteArray, QByteArray> out;
    QByteArray names(64 * 1024, '\0');
    const ssize_t listed = ::listxattr(path.constData(), names.data(), size_t(names.size()));
    if (listed <= 0) {
        return out;
    }
    for (const QByteArray& name : names.left(int(listed)).split('\0')) {
        if (!name.startsWith("user.")) {
            continue;
        }
        QByteArray value(64 * 1024, '\0');
        const ssize_t got = ::getxattr(path.constData(), name.constData(), value.data(), size_t(value.size()));
        if (got >= 0) {
            out.insert(name, value.left(int(got)));
        }
    }
    return out;
}

// A sparse file with tags moved to another disk arrives with its holes
// (it takes no more room there than here), every byte, its extended
// attributes, mode and time, as mv leaves it.
TEST_P(RemovalToAnotherDiskTest, HolesAndExtendedAttributesArrive)
{
    Ext4Volume volume;
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.why().toStdString();
    }
    const QString dest = destinationOn(volume.path());
    const QByteArray path = QFile::encodeName(folderAt("src") + "/sparse.img");
    QByteArray piece(64 * 1024, '\0');
    for (int i = 0; i < piece.size(); ++i) {
        piece[i] = char('a' + i % 23);
    }
    ASSERT_TRUE(writeSparse(path, off_t(8) << 20, piece, {0, off_t(3) << 20, (off_t(8) << 20) - piece.size()}));
    const QMap<QByteArray, QByteArray> tags{
        {"user.xdg.tags", "holiday,red"}, {"user.comment", QByteArray(600, 'c')}, {"user.empty", QByteArray()}};
    for (auto tag = tags.begin(); tag != tags.end(); ++tag) {
        ASSERT_EQ(::setxattr(path.constData(), tag.key().constData(), tag.value().constData(), size_t(tag.value().size()), 0),
                  0)
            << tag.key().constData();
    }
    // A file capability (cap_net_bind_service, effective and permitted):
    // a change of owner drops it, so the copy must get it after its owner.
    const unsigned char capability[20] = {0x01, 0x00, 0x00, 0x02, 0x00, 0x04};
    const QByteArray capabilityValue(reinterpret_cast<const char*>(capability), sizeof capability);
    const bool capable = ::setxattr(path.constData(), "security.capability", capability, sizeof capability, 0) == 0;
    QFile source(QFile::decodeName(path));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    source.close();
    struct stat was {};
    ASSERT_EQ(::stat(path.constData(), &was), 0);
    const FileInfoPtr file = recorded(path, true);

    removeInto({file}, dest);

    EXPECT_EQ(state.failedRemoveCount.load(), 0);
    EXPECT_TRUE(file->deleted());
    EXPECT_FALSE(exists(file));
    const QByteArray arrived = QFile::encodeName(dest + "/sparse.img");
    struct stat now {};
    ASSERT_EQ(::stat(arrived.constData(), &now), 0);
    EXPECT_EQ(now.st_size, was.st_size);
    // Three pieces of 64 KiB: what a copy that wrote the holes out takes
    // (8 MiB) is far off.
    EXPECT_LE(uint64_t(now.st_blocks) * 512, uint64_t(1) << 20);
    QFile copy(QFile::decodeName(arrived));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll() == bytes);
    EXPECT_EQ(userAttributes(arrived), tags);
    if (capable) {
        QByteArray value(64, '\0');
        const ssize_t got = ::getxattr(arrived.constData(), "security.capability", value.data(), size_t(value.size()));
        EXPECT_EQ(value.left(int(std::max<ssize_t>(got, 0))), capabilityValue);
    }
    EXPECT_EQ(now.st_mode, was.st_mode);
    EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
    EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
}

// A sparse file far longer than the destination's free room, holding
// little, fits there: the room it needs is that of its data.
TEST_P(RemovalToAnotherDiskTest, ASparseFileNeedsTheRoomOfItsDataOnly)
{
    Ext4Volume volume;
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.why().toStdString();
    }
    const QString dest = destinationOn(volume.path());
    const std::optional<uint64_t> free = FileManager::default_().systemFreeSize(QFile::encodeName(dest));
    ASSERT_TRUE(free.has_value());
    const QByteArray path = QFile::encodeName(folderAt("src") + "/disk.img");
    const off_t length = off_t(1) << 30;
    ASSERT_GT(uint64_t(length), *free);
    ASSERT_TRUE(writeSparse(path, length, QByteArray(512 * 1024, 'd'), {off_t(1) << 20}));
    const FileInfoPtr file = recorded(path, true);

    removeInto({file}, dest);

    EXPECT_TRUE(prompter.questions().empty());
    EXPECT_FALSE(state.freeSizeNotEnought.load());
    EXPECT_EQ(state.failedRemoveCount.load(), 0);
    EXPECT_FALSE(file->removeError().has_value())
        << file->removeError().value_or(Error()).localizedDescription().toStdString();
    EXPECT_FALSE(exists(file));
    struct stat now {};
    ASSERT_EQ(::stat(QFile::encodeName(dest + "/disk.img").constData(), &now), 0);
    EXPECT_EQ(now.st_size, length);
}

// A bundle on a disk of its own with one immutable member stays whole in
// its place; nothing of it arrives, and the Trash holds no stray copy.
TEST_P(RemovalToAnotherDiskTest, ABundleThatCannotLeaveWholeStaysWhole)
{
    Ext4Volume volume;
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.why().toStdString();
    }
    ASSERT_TRUE(Trash::createFolders());
    const FileInfoPtr bundle = scannedBundle(volume.path());
    const QString source = QFile::decodeName(bundle->path());
    ASSERT_TRUE(volume.setImmutable(source + "/Contents/MacOS/tool"));
    const auto whole = treeSnapshot(source);
    const QString dest = destination(folderAt("dest"));

    removeInto({bundle}, dest);

    EXPECT_EQ(state.failedRemoveCount.load(), 1);
    EXPECT_FALSE(bundle->deleted());
    ASSERT_TRUE(bundle->removeError().has_value());
    EXPECT_EQ(bundle->removeError()->code, EPERM);
    EXPECT_EQ(treeSnapshot(source), whole);
    EXPECT_TRUE(names(dest).isEmpty()) << names(dest).join(',').toStdString();
    EXPECT_TRUE(names(QFile::decodeName(Trash::infoFolder())).isEmpty());
}

// Where the source could only be removed in part after all, the full copy
// that arrived stays (in the Trash with the information file to put it
// back), the file counts as not removed, and its error says that part of
// the bundle stayed at its place.
TEST_P(RemovalToAnotherDiskTest, APartlyRemovedBundleKeepsItsCopyAndSaysSo)
{
    Ext4Volume volume;
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.why().toStdString();
    }
    ASSERT_TRUE(Trash::createFolders());
    const FileInfoPtr bundle = scannedBundle(volume.path());
    const auto whole = treeSnapshot(QFile::decodeName(bundle->path()));
    const QString dest = destination(folderAt("dest"));
    auto removals = std::make_shared<std::atomic<int>>(0);
    FileManagerFaults faults;
    faults.fail = [removals](FileStep step, const QByteArray&) {
        return step == FileStep::remove && removals->fetch_add(1) == 2 ? EIO : 0;
    };
    FileManager::setFaults(faults);

    removeInto({bundle}, dest);

    EXPECT_EQ(state.failedRemoveCount.load(), 1);
    EXPECT_FALSE(bundle->deleted());
    ASSERT_TRUE(bundle->removeError().has_value());
    EXPECT_EQ(bundle->removeError()->localizedDescription(),
              QString("A full copy of \u201CTool.app\u201D is in %1, but part of it could not be removed and stayed at its "
                      "place. (Input/output error)")
                  .arg(toTrash() ? QStringLiteral("the Trash") : "\u201C" + dest + "\u201D"));
    EXPECT_EQ(treeSnapshot(dest + "/Tool.app"), whole);
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(bundle->path())));
    if (toTrash()) {
        EXPECT_EQ(names(QFile::decodeName(Trash::infoFolder())), QStringList{"Tool.app.trashinfo"});
    }
}

// From a mount that lists files it does not let this user read (logged in
// as another user), nothing can be copied to another disk: the file and the
// bundle stay, and each says what could not be read, not where it was to go
// (the Trash, or a folder that takes files). The Trash is named as the Trash
// whichever disk the file was on.
TEST_P(RemovalToAnotherDiskTest, WhatCouldNotBeReadIsNamed)
{
#ifndef TWINSWEEP_HAVE_FUSE
    GTEST_SKIP() << "built without FUSE";
#else
    writeFile("mine/photo.jpg", "a photo");
    scannedBundle(scratch() + "/mine");
    ASSERT_TRUE(writeFileBytes(QFile::encodeName(scratch() + "/mine/Tool.app/Contents/secret.key"), "a key"));
    RefusingView view(scratch() + "/mine", scratch() + "/view", {"/photo.jpg", "/Tool.app/Contents/secret.key"});
    if (!view.mounted()) {
        GTEST_SKIP() << "no FUSE file system could be mounted here";
    }
    ASSERT_TRUE(Trash::createFolders());
    const QString dest = destination(folderAt("dest"));
    auto photo = recorded(QFile::encodeName(scratch() + "/view/photo.jpg"), true);
    auto bundle = recorded(QFile::encodeName(scratch() + "/view/Tool.app"), true);

    removeInto({photo, bundle}, dest);

    EXPECT_EQ(state.failedRemoveCount.load(), 2);
    const QString where = toTrash() ? QStringLiteral("the Trash") : "\u201C" + dest + "\u201D";
    ASSERT_TRUE(photo->removeError().has_value());
    EXPECT_EQ(photo->removeError()->localizedDescription(),
              QString("\u201Cphoto.jpg\u201D couldn\u2019t be moved to %1: it couldn\u2019t be read. (Permission denied)")
                  .arg(where));
    ASSERT_TRUE(bundle->removeError().has_value());
    EXPECT_EQ(bundle->removeError()->localizedDescription(),
              QString("\u201CTool.app\u201D couldn\u2019t be moved to %1: \u201CContents/secret.key\u201D in it "
                      "couldn\u2019t be read. (Permission denied)")
                  .arg(where));
    EXPECT_TRUE(exists(photo));
    EXPECT_TRUE(exists(bundle));
    EXPECT_TRUE(names(dest).isEmpty()) << names(dest).join(',').toStdString();
    if (toTrash()) {
        EXPECT_TRUE(names(QFile::decodeName(Trash::infoFolder())).isEmpty());
    }
#endif
}

// On an NTFS volume with Windows' naming rules, a name holding '?', ending
// in '.' or reserved ("CON") is refused: the file stays where it is and its
// error says that the name is not allowed on that disk.
TEST_P(RemovalToAnotherDiskTest, ANameTheDiskRefusesIsSaidSo)
{
    WindowsNamesVolume volume;
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.why().toStdString();
    }
    QString dest = volume.path() + "/dest";
    ASSERT_TRUE(QDir().mkpath(dest));
    if (toTrash()) {
        // The Trash lies on such a disk when the data folder does.
        qputenv("XDG_DATA_HOME", QFile::encodeName(volume.path() + "/data"));
        ASSERT_TRUE(Trash::createFolders());
        dest = QFile::decodeName(Trash::filesFolder());
    }
    const QStringList refused = {"why?.txt", "notes.", "CON"};
    QList<FileInfoPtr> files;
    for (const QString& name : refused) {
        files.append(scanned("src/" + name, "text", true));
    }
    files.append(scanned("src/fine.txt", "text", true));
    // An allowed name without an extension that is taken there gets a
    // stamp, which must not end in a dot either.
    ASSERT_TRUE(writeFileBytes(QFile::encodeName(dest + "/README"), "there before"));
    files.append(scanned("src/README", "text", true));

    removeInto(files, dest);

    EXPECT_EQ(state.failedRemoveCount.load(), 3);
    const QString disk = volume.path();
    for (int i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(refused[i].toStdString());
        EXPECT_TRUE(exists(files[i]));
        ASSERT_TRUE(files[i]->removeError().has_value());
        const Error error = *files[i]->removeError();
        EXPECT_EQ(error.localizedDescription(),
                  toTrash() ? QString("\u201C%1\u201D couldn\u2019t be moved to the Trash: its name is not allowed on the "
                                      "disk \u201C%2\u201D.")
                                  .arg(refused[i], disk)
                            : QString("\u201C%1\u201D couldn\u2019t be moved to \u201C%2\u201D: its name is not allowed "
                                      "on the disk \u201C%3\u201D.")
                                  .arg(refused[i], dest, disk));
        EXPECT_EQ(error.localizedFailureReason(), QString("The name is not allowed on the disk \u201C%1\u201D.").arg(disk));
    }
    EXPECT_FALSE(exists(files[3]));
    EXPECT_FALSE(exists(files[4]));
    // Only the allowed names arrived; no copy was left under a temporary name.
    const QStringList arrived = names(dest);
    ASSERT_EQ(arrived.size(), 3) << arrived.join(',').toStdString();
    EXPECT_EQ(arrived[0], "README");
    EXPECT_TRUE(QRegularExpression(R"(^README \d{4}-\d\d-\d\d \d\d.\d\d.\d\d.\d{3}$)").match(arrived[1]).hasMatch())
        << arrived[1].toStdString();
    EXPECT_EQ(arrived[2], "fine.txt");
    if (toTrash()) {
        EXPECT_EQ(names(QFile::decodeName(Trash::infoFolder())),
                  (QStringList{arrived[1] + ".trashinfo", "fine.txt.trashinfo"}));
    }
}

INSTANTIATE_TEST_SUITE_P(FolderOrTrash, RemovalToAnotherDiskTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Trash" : "Folder");
                         });

class MoveIntoItselfTest : public RemoveTestBase {};

// A folder moved into a folder inside itself is refused as invalid too, but
// that is no matter of its name.
TEST_F(MoveIntoItselfTest, IsNoRefusedName)
{
    const QByteArray bundle = QFile::encodeName(folderAt("Tool.app/Contents"));
    const QByteArray item = bundle.left(bundle.lastIndexOf('/'));
    const auto values = ResourceValues::read(item);
    ASSERT_TRUE(values.has_value());
    Error error;
    EXPECT_FALSE(RemoveOperation::moveIntoFolder(item, values->identity(), bundle, &error));
    EXPECT_EQ(error.code, EINVAL);
    EXPECT_FALSE(error.localizedDescription().contains("not allowed")) << error.localizedDescription().toStdString();
    EXPECT_TRUE(QFileInfo(QFile::decodeName(bundle)).isDir());
}

}  // namespace
