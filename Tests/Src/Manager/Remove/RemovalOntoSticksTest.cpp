// Removals into a folder or the Trash on the disks people plug in: exFAT
// and FAT, which fold the case of names and refuse ':' in them. A taken
// name still gets a stamp, one the disk takes; nothing there is replaced,
// and nothing is lost on the way.
#include "Manager/RemoveOperation.h"

#include "Foundation/Trash.h"

#include "RemoveTestSupport.h"
#include "StickVolume.h"

#include <QRegularExpression>

#include <memory>

#include <unistd.h>
#include <tuple>

namespace {

enum class Stick { exfat, fat };

class RemovalOntoSticksTest : public RemoveTestBase, public ::testing::WithParamInterface<std::tuple<Stick, bool>> {
protected:
    void SetUp() override
    {
        RemoveTestBase::SetUp();
        if (std::get<0>(GetParam()) == Stick::exfat) {
            volume = std::make_unique<ExfatStick>();
        } else {
            volume = std::make_unique<FatStick>();
        }
    }
    void TearDown() override
    {
        RemoveTestBase::TearDown();
        volume.reset();
    }

    bool toTrash() const { return std::get<1>(GetParam()); }

    // The folder on the stick the removal moves into: its Trash (the data
    // folder lies on the stick) or a folder there.
    QString destination()
    {
        if (toTrash()) {
            qputenv("XDG_DATA_HOME", QFile::encodeName(volume->path() + "/data"));
            EXPECT_TRUE(Trash::createFolders());
            return QFile::decodeName(Trash::filesFolder());
        }
        const QString dest = volume->path() + "/dest";
        EXPECT_TRUE(QDir().mkpath(dest));
        return dest;
    }

    void removeInto(const QList<FileInfoPtr>& files, const QString& folder)
    {
        OperationQueue queue;
        queue.setMaxConcurrentOperationCount(1);
        state.removeQueue = &queue;
        queue.addOperation(std::make_shared<RemoveOperation>(group(files), QFile::encodeName(folder), state));
        queue.waitUntilAllOperationsAreFinished();
        state.removeQueue = nullptr;
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // The name `stem` gets with the stamp such a disk takes.
    static bool isDottedStamp(const QString& name, const QString& stem, const QString& extension)
    {
        const QString pattern = "^" + QRegularExpression::escape(stem) +
                                R"( \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.\d{3}\.)" +
                                QRegularExpression::escape(extension) + "$";
        return QRegularExpression(pattern).match(name).hasMatch();
    }

    std::unique_ptr<MountedImage> volume;
    RemoveState state;
};

// A name taken there, in the same case or another, gives way to a stamp of
// characters the disk takes: every file arrives, and the files that were
// there keep their bytes.
TEST_P(RemovalOntoSticksTest, ATakenNameGetsAStampTheDiskTakes)
{
    if (!volume->mounted()) {
        GTEST_SKIP() << volume->why().toStdString();
    }
    const QString dest = destination();
    ASSERT_TRUE(writeFileBytes(QFile::encodeName(dest + "/A.jpg"), "there before A"));
    ASSERT_TRUE(writeFileBytes(QFile::encodeName(dest + "/b.jpg"), "there before b"));
    const QList<FileInfoPtr> files = {scanned("src/A.jpg", "moved A", true), scanned("src/B.JPG", "moved B", true)};

    removeInto(files, dest);

    EXPECT_EQ(state.failedRemoveCount.load(), 0);
    for (const FileInfoPtr& file : files) {
        EXPECT_TRUE(file->deleted()) << file->displayPath().toStdString() << ": "
                                     << (file->removeError() ? file->removeError()->localizedDescription().toStdString()
                                                             : std::string());
        EXPECT_FALSE(exists(file));
    }
    const QStringList arrived = names(dest);
    ASSERT_EQ(arrived.size(), 4) << arrived.join(',').toStdString();
    EXPECT_EQ(contents(dest + "/A.jpg"), "there before A");
    EXPECT_EQ(contents(dest + "/b.jpg"), "there before b");
    const auto stamped = [&](const QString& stem, const QString& extension) {
        for (const QString& name : arrived) {
            if (isDottedStamp(name, stem, extension)) {
                return name;
            }
        }
        return QString();
    };
    const QString a = stamped("A", "jpg");
    const QString b = stamped("B", "JPG");
    ASSERT_FALSE(a.isEmpty()) << arrived.join(',').toStdString();
    ASSERT_FALSE(b.isEmpty()) << arrived.join(',').toStdString();
    EXPECT_EQ(contents(dest + '/' + a), "moved A");
    EXPECT_EQ(contents(dest + '/' + b), "moved B");
    if (toTrash()) {
        EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(Trash::infoFolder()) + '/' + a + ".trashinfo"));
        EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(Trash::infoFolder()) + '/' + b + ".trashinfo"));
    }
}

// A file moved within the stick to a taken name: the disk is never asked
// to rename it to a name it refuses (a FAT daemon drops the file whose
// rename it refuses), so it arrives stamped and whole.
TEST_P(RemovalOntoSticksTest, AMoveWithinTheStickToATakenNameLosesNothing)
{
    if (!volume->mounted()) {
        GTEST_SKIP() << volume->why().toStdString();
    }
    const QString dest = destination();
    ASSERT_TRUE(writeFileBytes(QFile::encodeName(dest + "/photo.png"), "there before"));
    const QByteArray source = QFile::encodeName(volume->path() + "/photos/photo.png");
    ASSERT_TRUE(writeFileBytes(source, "the only copy"));
    const FileInfoPtr file = recorded(source, true);

    removeInto({file}, dest);

    EXPECT_TRUE(file->deleted());
    const QStringList arrived = names(dest);
    ASSERT_EQ(arrived.size(), 2) << arrived.join(',').toStdString();
    EXPECT_EQ(contents(dest + "/photo.png"), "there before");
    const QString other = arrived[0] == "photo.png" ? arrived[1] : arrived[0];
    EXPECT_TRUE(isDottedStamp(other, "photo", "png")) << other.toStdString();
    EXPECT_EQ(contents(dest + '/' + other), "the only copy");
}

// A name the disk refuses outright leaves the file where it is, and the
// user reads that the name is not allowed on that disk, not the system's
// "No such file or directory".
TEST_P(RemovalOntoSticksTest, ANameTheDiskRefusesIsSaidSo)
{
    if (!volume->mounted()) {
        GTEST_SKIP() << volume->why().toStdString();
    }
    const QString dest = destination();
    const FileInfoPtr refused = scanned("src/why?.txt", "text", true);
    const FileInfoPtr fine = scanned("src/fine.txt", "text", true);

    removeInto({refused, fine}, dest);

    EXPECT_EQ(state.failedRemoveCount.load(), 1);
    EXPECT_TRUE(exists(refused));
    ASSERT_TRUE(refused->removeError().has_value());
    const QString disk = volume->path();
    EXPECT_EQ(refused->removeError()->localizedFailureReason(),
              QString("The name is not allowed on the disk \u201C%1\u201D.").arg(disk));
    EXPECT_TRUE(refused->removeError()->localizedDescription().contains("its name is not allowed on the disk"))
        << refused->removeError()->localizedDescription().toStdString();
    EXPECT_FALSE(exists(fine));
    EXPECT_EQ(names(dest), QStringList{"fine.txt"});
}

// A sparse file longer than the stick's free space, holding little data:
// such a disk stores its holes as zeros, so the room it needs there is its
// length. It stays where it is, and the question comes before anything is
// written to the stick.
TEST_P(RemovalOntoSticksTest, ASparseFileNeedsTheRoomOfItsLength)
{
    if (!volume->mounted()) {
        GTEST_SKIP() << volume->why().toStdString();
    }
    const QString dest = destination();
    const QByteArray path = QFile::encodeName(writeFile("src/sparse.img", QByteArray(4096, 's')));
    ASSERT_EQ(::truncate(path.constData(), off_t(64) << 20), 0);
    const FileInfoPtr file = recorded(path, true);
    // The question stays open: its answer would resume a queue gone by then.
    prompter.setHold(true);

    removeInto({file}, dest);

    EXPECT_TRUE(exists(file));
    ASSERT_TRUE(file->removeError().has_value());
    EXPECT_EQ(file->removeError()->code, ENOSPC);
    EXPECT_TRUE(prompter.hasPending());
    EXPECT_TRUE(names(dest).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ExfatOrFat, RemovalOntoSticksTest,
                         ::testing::Combine(::testing::Values(Stick::exfat, Stick::fat), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Stick, bool>>& info) {
                             return std::string(std::get<0>(info.param) == Stick::exfat ? "Exfat" : "Fat") +
                                    (std::get<1>(info.param) ? "Trash" : "Folder");
                         });

}  // namespace
