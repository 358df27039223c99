// A removal to the Trash killed at a random moment, on a disk that then
// loses whatever had not reached it: every file is at its place or in the
// Trash with its information file, nothing is lost, and what the killed
// run left is cleared by the next one where its records prove it made it.
#include "RemoveDuplicateFilesFixture.h"

#include "Foundation/TemporaryItems.h"
#include "MountedImage.h"
#include "SpawnedProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>

#include <csignal>
#include <utility>

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Pairs of copies: tree/A/f<i>.dat is kept, tree/B/f<i>.dat goes.
constexpr int kPairs = 600;

QByteArray contentOf(int i)
{
    return "copy " + QByteArray::number(i) + '\n' + QByteArray(i % 700, char('a' + i % 26));
}

QByteArray readAll(const QByteArray& path)
{
    QFile f(QFile::decodeName(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int countEntries(const QByteArray& folder)
{
    return int(entryNames(folder).size());
}

// A home, its Trash and its program data all on one small disk, as a user's
// are: whatever the disk loses in a crash, it loses of all of them.
class CrashVolume : public MountedImage {
public:
    explicit CrashVolume(bool btrfs)
        : MountedImage(QStringLiteral("/dev/loop-control"), btrfs ? QStringLiteral("mkfs.btrfs") : QStringLiteral("mkfs.ext4"),
                       btrfs ? QStringList{"-q", "-f", "-M"} : QStringList{"-q", "-F"}, QStringLiteral("mount"),
                       // No commit of the file system's own while the test
                       // looks: only what the program flushed is on disk.
                       {"-t", btrfs ? "btrfs" : "ext4", "-o", "loop,commit=600"}),
          type_(btrfs ? "btrfs" : "ext4")
    {
    }

    QByteArray home() const { return QFile::encodeName(path()) + "/home"; }

    // The power cut: the disk as the file system had written it (what its
    // loop device received) is copied, the volume let go, and the copy
    // mounted in its place, replaying its journal or log. What was still
    // only in memory is lost. The copy comes back under another device.
    bool crash(QString* why)
    {
        struct stat before {};
        const QByteArray at = QFile::encodeName(path());
        ::stat(at.constData(), &before);
        const dev_t device = before.st_dev;
        const QString copy = image() + QStringLiteral(".crashed");
        QFile::remove(copy);
        if (!QFile::copy(image(), copy)) {
            *why = QStringLiteral("the image could not be copied");
            return false;
        }
        if (::umount2(at.constData(), 0) != 0 && ::umount2(at.constData(), MNT_DETACH) != 0) {
            *why = QStringLiteral("the volume could not be let go");
            return false;
        }
        // As after a restart, the disk comes back under another device
        // number: the loop device and the anonymous device (btrfs) it had
        // are held by others while it mounts. (They are let go by the
        // kernel a moment after the unmount: while the copy still comes
        // back under the old number, one more of each is held.)
        std::vector<std::unique_ptr<DeviceHolders>> held;
        for (int attempt = 0; attempt < 8; ++attempt) {
            held.push_back(std::make_unique<DeviceHolders>(folder_.path() + QStringLiteral("/hold%1").arg(attempt)));
            if (!runToEnd(mounted_image::find(QStringLiteral("mount")), {"-t", type_, "-o", "loop", copy, path()})) {
                *why = QStringLiteral("the crashed copy could not be mounted");
                return false;
            }
            struct stat now {};
            if (::stat(at.constData(), &now) == 0 && now.st_dev != device) {
                return true;
            }
            ::umount2(at.constData(), 0);
        }
        *why = QStringLiteral("the crashed copy comes back under its old device number");
        return false;
    }

private:
    // Holds the first free loop device (with a file of its own) and an
    // anonymous device number (a tmpfs mounted) for as long as it lives.
    class DeviceHolders {
    public:
        explicit DeviceHolders(const QString& folder)
            : file_(QFile::encodeName(folder) + ".img"), mountPoint_(QFile::encodeName(folder))
        {
            QFile holder(QFile::decodeName(file_));
            if (holder.open(QIODevice::WriteOnly)) {
                holder.resize(1 << 20);
            }
            const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
            const int number = control >= 0 ? ::ioctl(control, LOOP_CTL_GET_FREE) : -1;
            if (control >= 0) {
                ::close(control);
            }
            const int backing = ::open(file_.constData(), O_RDWR | O_CLOEXEC);
            if (number >= 0 && backing >= 0) {
                loop_ = ::open(("/dev/loop" + QByteArray::number(number)).constData(), O_RDWR | O_CLOEXEC);
                if (loop_ >= 0 && ::ioctl(loop_, LOOP_SET_FD, backing) != 0) {
                    ::close(loop_);
                    loop_ = -1;
                }
            }
            if (backing >= 0) {
                ::close(backing);
            }
            ::mkdir(mountPoint_.constData(), 0700);
            mounted_ = ::mount("tmpfs", mountPoint_.constData(), "tmpfs", 0, "size=64k") == 0;
        }
        ~DeviceHolders()
        {
            if (mounted_) {
                ::umount2(mountPoint_.constData(), MNT_DETACH);
            }
            if (loop_ >= 0) {
                ::ioctl(loop_, LOOP_CLR_FD, 0);
                ::close(loop_);
            }
        }

    private:
        QByteArray file_;
        QByteArray mountPoint_;
        int loop_ = -1;
        bool mounted_ = false;
    };

    QTemporaryDir folder_;

    QString type_;
};

class RemovalCrashTest : public RemoveDuplicateFilesTest, public ::testing::WithParamInterface<bool> {
protected:
    struct Kill {
        bool atFirstMove = false;  // by the child itself, else:
        bool byInformation = false;  // when `target` information files are written, else files moved
        int target = 0;
    };

    // One removal on a fresh disk, killed as `kill` says, the disk then
    // crashed, checked, cleared as the next run clears it, and checked
    // again. Gives the number of information files the crash left without
    // their file.
    int crashRound(const QString& name, const Kill& kill)
    {
        CrashVolume volume(GetParam());
        if (!volume.mounted()) {
            ADD_FAILURE() << volume.why().toStdString();
            return 0;
        }
        const QByteArray home = volume.home();
        const QByteArray tree = home + "/tree";
        for (int i = 0; i < kPairs; ++i) {
            const QByteArray file = "/f" + QByteArray::number(i) + ".dat";
            EXPECT_TRUE(writeFileBytes(tree + "/A" + file, contentOf(i)));
            EXPECT_TRUE(writeFileBytes(tree + "/B" + file, contentOf(i)));
        }
        ::sync();

        useHome(home);
        const QByteArray watched = kill.byInformation ? Trash::infoFolder() : Trash::filesFolder();
        QStringList environment{"TWINSWEEP_CRASH_HOME=" + QFile::decodeName(home)};
        if (kill.atFirstMove) {
            environment.append(QStringLiteral("TWINSWEEP_CRASH_AT_STEP=rename"));
        }
        SpawnedProcess child(QCoreApplication::applicationFilePath(),
                             {"--gtest_filter=RemoveDuplicateFilesTest.CrashChildRemovesToTheTrash"}, environment);
        EXPECT_GT(child.pid(), 0);
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(QFile::decodeName(home + "/ready")); },
                              std::chrono::seconds(60)));
        if (kill.atFirstMove) {
            EXPECT_TRUE(child.waitForFinished(60000));
            EXPECT_TRUE(WIFSIGNALED(child.status()));
        } else {
            // A child that ended first (its last file went before the
            // count was reached) ends the wait; it is never killed after
            // it was reaped, when its number may be another's.
            const auto ended = [&] { return child.waitForFinished(0); };
            waitUntil([&] { return ended() || countEntries(watched) >= kill.target; }, std::chrono::seconds(60));
            if (!ended()) {
                ::kill(child.pid(), SIGKILL);
            }
            EXPECT_TRUE(child.waitForFinished());
        }
        const int inTrashAtKill = countEntries(Trash::filesFolder());

        struct stat before {};
        struct stat after {};
        ::stat(home.constData(), &before);
        QString why;
        if (!volume.crash(&why)) {
            ADD_FAILURE() << why.toStdString();
            useHome(QFile::encodeName(this->home()));
            return 0;
        }
        // The premise: the disk is back under another device number.
        EXPECT_EQ(::stat(home.constData(), &after), 0);
        EXPECT_NE(before.st_dev, after.st_dev);
        const QString when =
            kill.atFirstMove ? name
                             : QStringLiteral("%1 (%2 %3 at the kill, %4 in the Trash)")
                                   .arg(name)
                                   .arg(kill.target)
                                   .arg(kill.byInformation ? QStringLiteral("information files") : QStringLiteral("files"))
                                   .arg(inTrashAtKill);
        const int left = countEntries(Trash::infoFolder()) - countEntries(Trash::filesFolder());
        std::printf("%s: %d in the Trash after the crash, %d information files without their file\n", qPrintable(when),
                    countEntries(Trash::filesFolder()), left);
        expectNothingLost(tree, when + QStringLiteral(", after the crash"));

        // The next run clears what the killed one left.
        RemoveOperation::putBackAsideItems();
        RemoveOperation::clearLeftovers(Trash::filesFolder());
        expectNothingLost(tree, when + QStringLiteral(", after the next run's clearing"));
        for (const QByteArray& info : entryNames(Trash::infoFolder())) {
            EXPECT_TRUE(FileManager::default_().fileExists(Trash::filesFolder() + '/' + info.chopped(10)))
                << when.toStdString() << ": " << info.constData() << " is left without its file";
        }
        EXPECT_EQ(entryNames(TemporaryItems::recordFolder()), QByteArrayList{}) << when.toStdString();
        useHome(QFile::encodeName(this->home()));
        return left;
    }

    void TearDown() override
    {
        // Back to the test's own home before the fixture restores the rest.
        useHome(QFile::encodeName(home()));
        RemoveDuplicateFilesTest::TearDown();
    }

    static void useHome(const QByteArray& home)
    {
        qputenv("HOME", home);
        qputenv("XDG_DATA_HOME", home + "/.local/share");
        qputenv("XDG_CONFIG_HOME", home + "/.config");
    }

    // The files of a round, checked where they are now. Each chosen file is
    // at its place or at `arrivals` (in the Trash, for Trash::filesFolder(),
    // with an information file that leads back to it), whole wherever it is;
    // each kept one at its place, whole. With `inBothToo`, a chosen file
    // copied onto another disk may also be in both places.
    static void expectNothingLost(const QByteArray& tree, const QString& when,
                                  const QByteArray& arrivals = Trash::filesFolder(), bool inBothToo = false)
    {
        const bool toTrash = arrivals == Trash::filesFolder();
        const QByteArray info = Trash::infoFolder();
        for (int i = 0; i < kPairs; ++i) {
            const QByteArray name = "f" + QByteArray::number(i) + ".dat";
            const QByteArray chosen = tree + "/B/" + name;
            const QByteArray arrived = arrivals + '/' + name;
            const bool atPlace = FileManager::default_().fileExists(chosen);
            const bool gone = FileManager::default_().fileExists(arrived);
            if (inBothToo) {
                ASSERT_TRUE(atPlace || gone) << when.toStdString() << ": " << chosen.constData() << " is lost";
            } else {
                ASSERT_NE(atPlace, gone) << when.toStdString() << ": " << chosen.constData();
            }
            if (atPlace) {
                EXPECT_EQ(readAll(chosen), contentOf(i)) << when.toStdString() << ": " << chosen.constData();
            }
            if (gone) {
                EXPECT_EQ(readAll(arrived), contentOf(i)) << when.toStdString() << ": " << arrived.constData();
            }
            if (toTrash && gone && !atPlace) {
                EXPECT_TRUE(readAll(info + '/' + name + ".trashinfo").contains("\nPath=" + chosen.toPercentEncoding("/") + '\n'))
                    << when.toStdString() << ": " << name.constData() << " has no information file";
            }
            EXPECT_EQ(readAll(tree + "/A/" + name), contentOf(i)) << tree.constData() << "/A/" << name.constData();
        }
    }

    // How many rounds a crash test runs (a few in the suite;
    // TWINSWEEP_CRASH_ROUNDS=20 for the long run), and the moments they are
    // killed at, drawn from a seed printed (TWINSWEEP_CRASH_SEED repeats it).
    static std::pair<int, QRandomGenerator> crashRounds()
    {
        const int rounds = qEnvironmentVariableIsSet("TWINSWEEP_CRASH_ROUNDS")
                               ? qEnvironmentVariableIntValue("TWINSWEEP_CRASH_ROUNDS")
                               : 2;
        const quint32 seed = qEnvironmentVariableIsSet("TWINSWEEP_CRASH_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("TWINSWEEP_CRASH_SEED"))
                                 : QRandomGenerator::global()->generate();
        std::printf("crash rounds: %d, seed %u\n", rounds, seed);
        return {rounds, QRandomGenerator(seed)};
    }

    // How a removal onto another disk is killed.
    struct CrossKill {
        enum class By {
            staged,    // once `target` copies wait, made but without their names
            arrivals,  // once `target` copies took their names at the destination
            sources,   // once `target` sources are gone
            step,      // by the child itself, at the first `step` (see the child)
        } by = By::staged;
        int target = 0;
        QByteArray step;
    };

    // The copies the process `pid` holds open without a name in `folder`.
    static int unnamedCopiesIn(pid_t pid, const QByteArray& folder)
    {
        int count = 0;
        const QByteArray fds = "/proc/" + QByteArray::number(pid) + "/fd";
        for (const QByteArray& fd : entryNames(fds)) {
            char target[4096];
            const ssize_t n = ::readlink((fds + '/' + fd).constData(), target, sizeof target - 1);
            const QByteArray link = n > 0 ? QByteArray(target, n) : QByteArray();
            count += link.startsWith(folder + "/#") && link.endsWith(" (deleted)") ? 1 : 0;
        }
        return count;
    }

    // One removal from a fresh disk onto another, into a folder there or
    // into the Trash of a home there, killed as `kill` says; both disks
    // then crashed, checked, cleared as the next run clears them, and
    // checked again. The program's records lie in the home: on the disk of
    // the files for a folder, on the other one for the Trash.
    void crossDiskRound(const QString& name, const CrossKill& kill, bool toTrash)
    {
        CrashVolume sourceDisk(GetParam());
        CrashVolume otherDisk(GetParam());
        if (!sourceDisk.mounted() || !otherDisk.mounted()) {
            ADD_FAILURE() << sourceDisk.why().toStdString() << otherDisk.why().toStdString();
            return;
        }
        const QByteArray tree = sourceDisk.home() + "/tree";
        const QByteArray home = toTrash ? otherDisk.home() : sourceDisk.home();
        const QByteArray dest = toTrash ? QByteArray() : QFile::encodeName(otherDisk.path()) + "/dest";
        for (int i = 0; i < kPairs; ++i) {
            const QByteArray file = "/f" + QByteArray::number(i) + ".dat";
            EXPECT_TRUE(writeFileBytes(tree + "/A" + file, contentOf(i)));
            EXPECT_TRUE(writeFileBytes(tree + "/B" + file, contentOf(i)));
        }
        EXPECT_TRUE(QDir().mkpath(QFile::decodeName(home)));
        if (!toTrash) {
            EXPECT_TRUE(QDir().mkpath(QFile::decodeName(dest)));
        }
        ::sync();

        useHome(home);
        const QByteArray arrivals = toTrash ? Trash::filesFolder() : dest;
        QStringList environment{"TWINSWEEP_CRASH_HOME=" + QFile::decodeName(home),
                                "TWINSWEEP_CRASH_TREE=" + QFile::decodeName(tree),
                                "TWINSWEEP_CRASH_DEST=" + QFile::decodeName(dest)};
        if (kill.by == CrossKill::By::step) {
            environment.append("TWINSWEEP_CRASH_AT_STEP=" + QString::fromLatin1(kill.step));
        }
        SpawnedProcess child(QCoreApplication::applicationFilePath(),
                             {"--gtest_filter=RemoveDuplicateFilesTest.CrashChildRemovesToTheTrash"}, environment);
        EXPECT_GT(child.pid(), 0);
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(QFile::decodeName(home + "/ready")); },
                              std::chrono::seconds(60)));
        // A moment the child passed between two looks (copies made and named
        // within one) is not waited for to the end of the bound: the wait
        // ends with the child, which is never killed after it was reaped,
        // when its number may be another's.
        const auto ended = [&] { return child.waitForFinished(0); };
        switch (kill.by) {
        case CrossKill::By::step:
            EXPECT_TRUE(child.waitForFinished(60000));
            EXPECT_TRUE(WIFSIGNALED(child.status()));
            break;
        case CrossKill::By::staged:
            waitUntil([&] { return ended() || unnamedCopiesIn(child.pid(), arrivals) >= kill.target; },
                      std::chrono::seconds(60));
            break;
        case CrossKill::By::arrivals:
            waitUntil([&] { return ended() || countEntries(arrivals) >= kill.target; }, std::chrono::seconds(60));
            break;
        case CrossKill::By::sources:
            waitUntil([&] { return ended() || countEntries(tree + "/B") <= kPairs - kill.target; },
                      std::chrono::seconds(60));
            break;
        }
        if (kill.by != CrossKill::By::step) {
            if (!ended()) {
                ::kill(child.pid(), SIGKILL);
            }
            EXPECT_TRUE(child.waitForFinished());
        }
        const int arrivedAtKill = countEntries(arrivals);
        const int leftAtKill = countEntries(tree + "/B");

        QString why;
        if (!sourceDisk.crash(&why) || !otherDisk.crash(&why)) {
            ADD_FAILURE() << why.toStdString();
            useHome(QFile::encodeName(this->home()));
            return;
        }
        static const char* const by[] = {"copies made", "copies named", "sources gone", "step"};
        const QString when = QStringLiteral("%1 (killed at %2 %3: %4 arrived, %5 at their places)")
                                 .arg(name)
                                 .arg(kill.by == CrossKill::By::step ? QString::fromLatin1(kill.step)
                                                                     : QString::number(kill.target))
                                 .arg(QString::fromLatin1(by[int(kill.by)]))
                                 .arg(arrivedAtKill)
                                 .arg(leftAtKill);
        int inBoth = 0;
        for (int i = 0; i < kPairs; ++i) {
            const QByteArray file = "f" + QByteArray::number(i) + ".dat";
            inBoth += QFile::exists(QFile::decodeName(tree + "/B/" + file)) &&
                      QFile::exists(QFile::decodeName(arrivals + '/' + file));
        }
        std::printf("%s: %d arrived after the crash, %d in both places\n", qPrintable(when), countEntries(arrivals),
                    inBoth);
        expectNothingLost(tree, when + QStringLiteral(", after the crash"), arrivals, true);

        // The next run clears what the killed one left.
        RemoveOperation::putBackAsideItems();
        RemoveOperation::clearLeftovers(arrivals);
        expectNothingLost(tree, when + QStringLiteral(", after the next run's clearing"), arrivals);
        for (const QByteArray& entry : entryNames(arrivals)) {
            EXPECT_FALSE(entry.startsWith(".twinsweep")) << when.toStdString() << ": " << entry.constData();
        }
        if (toTrash) {
            for (const QByteArray& info : entryNames(Trash::infoFolder())) {
                EXPECT_TRUE(FileManager::default_().fileExists(Trash::filesFolder() + '/' + info.chopped(10)))
                    << when.toStdString() << ": " << info.constData() << " is left without its file";
            }
        }
        EXPECT_EQ(entryNames(TemporaryItems::recordFolder()), QByteArrayList{}) << when.toStdString();
        useHome(QFile::encodeName(this->home()));
    }

    // `rounds` of crossDiskRound(), each killed at a random moment.
    void crossDiskRounds(bool toTrash)
    {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "disks that lose what was not flushed are made of loop devices, which need root";
        }
        auto [rounds, random] = crashRounds();
        for (int round = 0; round < rounds && !HasFailure(); ++round) {
            CrossKill kill;
            kill.by = CrossKill::By(random.bounded(4));
            switch (kill.by) {
            case CrossKill::By::staged:
                // A batch holds no more than RemovalBatch::maxCopies.
                kill.target = 1 + int(random.bounded(64u));
                break;
            case CrossKill::By::step:
                kill.step = random.bounded(2) == 0 ? "finalRename" : "remove";
                break;
            default:
                kill.target = 1 + int(random.bounded(quint32(kPairs)));
                break;
            }
            crossDiskRound(QStringLiteral("round %1").arg(round), kill, toTrash);
        }
    }
};

// Run as a child by the crash test, never on its own: removes the chosen
// half of the tree (TWINSWEEP_CRASH_TREE, else the home's) to the Trash of
// the home given, or into the folder TWINSWEEP_CRASH_DEST, until it is
// killed; TWINSWEEP_CRASH_AT_STEP makes it kill itself at the first step of
// that kind (FileStep): "rename", "finalRename" or "remove".
TEST_F(RemoveDuplicateFilesTest, CrashChildRemovesToTheTrash)
{
    const QByteArray home = qgetenv("TWINSWEEP_CRASH_HOME");
    if (home.isEmpty()) {
        GTEST_SKIP() << "run by the crash test only";
    }
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    const QByteArray tree = qEnvironmentVariableIsSet("TWINSWEEP_CRASH_TREE") ? qgetenv("TWINSWEEP_CRASH_TREE")
                                                                             : home + "/tree";
    const QByteArray dest = qgetenv("TWINSWEEP_CRASH_DEST");
    QList<DuplicateFilesPtr> groups;
    for (int i = 0; i < kPairs; ++i) {
        const QByteArray name = "/f" + QByteArray::number(i) + ".dat";
        groups.append(group({recorded(tree + "/A" + name, false), recorded(tree + "/B" + name, true)},
                            ControlState::mixed));
    }
    file(groups);
    const QByteArray step = qgetenv("TWINSWEEP_CRASH_AT_STEP");
    if (!step.isEmpty()) {
        // "rename": as the first file is about to move into the Trash of its
        // own disk (its batch's information files written and flushed);
        // "finalRename": as the first copy onto another disk is about to
        // take its name (the batch's copies made and flushed); "remove": as
        // the first source of a copy is about to go (the copies named).
        const FileStep at = step == "rename" ? FileStep::rename
                            : step == "finalRename" ? FileStep::finalRename
                                                    : FileStep::remove;
        FileManagerFaults faults;
        faults.fail = [at](FileStep step, const QByteArray&) {
            if (step == at) {
                ::raise(SIGKILL);
            }
            return 0;
        };
        FileManager::setFaults(faults);
    }
    ASSERT_TRUE(writeFileBytes(home + "/ready", "ready"));
    removeAndWait(dest.isEmpty() ? RemoveType::trash() : RemoveType::folder(dest));
    EXPECT_EQ(engine().succeedRemoveCount(), kPairs);
}

TEST_P(RemovalCrashTest, AKilledRemovalLosesNothingAndItsLeftoversGoNextRun)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a disk that loses what was not flushed is made of a loop device, which needs root";
    }
    auto [rounds, random] = crashRounds();
    for (int round = 0; round < rounds && !HasFailure(); ++round) {
        // Killed once as many files as chosen at random went into the
        // Trash, or had their information file written: in the middle of
        // a batch's moves, or of its writing, or before either.
        Kill kill;
        kill.byInformation = random.bounded(2) == 0;
        kill.target = int(random.bounded(quint32(kPairs)));
        crashRound(QStringLiteral("round %1").arg(round), kill);
    }
}

// The moment where only the records tell the information files for the
// program's own: written and flushed, their files not moved. The disk comes
// back under another device number, as after a restart.
TEST_P(RemovalCrashTest, InformationFilesWhoseFilesNeverMovedGoNextRun)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a disk that loses what was not flushed is made of a loop device, which needs root";
    }
    Kill kill;
    kill.atFirstMove = true;
    const int left = crashRound(QStringLiteral("killed at the first move"), kill);
    EXPECT_GT(left, 0);
}

// A move into a folder on another disk killed at random moments: while
// its batch's copies are made, named, or their sources removed, and then
// both disks lose what was not flushed.
TEST_P(RemovalCrashTest, AKilledMoveIntoAFolderOnAnotherDiskLosesNothing)
{
    crossDiskRounds(false);
}

// The same into the Trash, from another disk than the Trash's.
TEST_P(RemovalCrashTest, AKilledRemovalToTheTrashFromAnotherDiskLosesNothing)
{
    crossDiskRounds(true);
}

INSTANTIATE_TEST_SUITE_P(OnEachDisk, RemovalCrashTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Btrfs" : "Ext4");
                         });

}  // namespace
