// Pictures that declare more pixels than memory holds: the scan reads their
// size from the header, keeps decoded pixels within its budget and names
// what it leaves out.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include <QFile>

#include <malloc.h>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DecodeBudget.h"
#include "HostilePictures.h"
#include "ImageHeader.h"
#include "ImageSet.h"
#include "MemoryBound.h"
#include "SearchRecorder.h"
#include "Simagex.h"
#include "SimagexTesting.h"

using imageset::Kind;

namespace {

class SimagexBudgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = dir_.path().toStdString() + "/pictures";
        std::filesystem::create_directory(root_);
        logFolder_ = dir_.path().toStdString() + "/logs";
        ASSERT_EQ(InitImageDuplicate(logFolder_.c_str(), ""), kOk);
    }
    void TearDown() override { SimagexSetDecodeBudgetForTesting(0); }

    std::string path(const char* name) const { return root_ + "/" + name; }
    std::string log() const
    {
        QFile file(QString::fromStdString(logFolder_ + "/SimagexSDK.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    SearchRecord search() const
    {
        SearchSetup setup;
        setup.folders = {root_};
        return runSearch(setup);
    }

    QTemporaryDir dir_;
    std::string root_;
    std::string logFolder_;
};

// Text for the child's failures: it ends with 1 and says why on stderr.
std::string describe(const SearchRecord& record)
{
    std::ostringstream out;
    out << "groups:";
    for (const auto& group : record.nameGroups()) {
        out << " {";
        for (const auto& name : group) {
            out << name << ' ';
        }
        out << '}';
    }
    return out.str();
}

TEST_F(SimagexBudgetTest, picturesDeclaringGigapixelsAreLeftOutByNameInBoundedMemory)
{
    if (memorybound::kUnderSanitizer) {
        GTEST_SKIP() << "the sanitizers reserve address space of their own";
    }
    const cv::Mat base = imageset::makeBase(Kind::photo, 3, {640, 480});
    ASSERT_TRUE(imageset::write(path("a.png"), base));
    ASSERT_TRUE(imageset::write(path("b.jpg"), base, 80));
    ASSERT_TRUE(hostile::writePngBomb(path("bomb.png"), 32768, 32767));
    std::filesystem::copy_file(path("bomb.png"), path("bomb copy.png"));
    ASSERT_TRUE(hostile::writeTiffDeclared(path("declared.tif"), 32768, 32767));
    ASSERT_TRUE(hostile::writeHdrDeclared(path("huge.hdr"), 16384, 16384));
    ASSERT_LT(std::filesystem::file_size(path("bomb.png")), 400u * 1024);

    const auto child = [&] {
        memorybound::capAddressSpace(uint64_t(3) << 30);
        const uint64_t start = memorybound::startPeak();
        const SearchRecord record = search();
        const uint64_t growth = memorybound::peakGrowth(start);
        const std::string text = log();
        const std::set<std::set<std::string>> pair{{"a.png", "b.jpg"}};
        bool ok = record.nameGroups() == pair && record.finals == 1
            && record.progress.back().type == kProgressFinished && growth < (uint64_t(256) << 20);
        for (const char* named : {"/bomb.png (32768 x 32767 pixels)", "/bomb copy.png (32768 x 32767 pixels)",
                                  "/declared.tif (32768 x 32767 pixels)", "/huge.hdr (16384 x 16384 pixels)"}) {
            if (text.find(named) == std::string::npos) {
                std::fprintf(stderr, "not named in the log: %s\n", named);
                ok = false;
            }
        }
        std::fprintf(stderr, "%s, peak growth %llu MiB\n", describe(record).c_str(),
                     (unsigned long long)(growth >> 20));
        return ok;
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(child() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Headers that tell a hand-written reader 100 x 100 while the decoder reads
// gigapixels: what is granted is what the decoder reads, and a copy whose
// frame comes after thousands of empty comments is still compared.
TEST_F(SimagexBudgetTest, headersSayingLessThanTheDecoderReadsStayWithinTheBudget)
{
    if (memorybound::kUnderSanitizer) {
        GTEST_SKIP() << "the sanitizers reserve address space of their own";
    }
    const cv::Mat base = imageset::makeBase(Kind::photo, 3, {640, 480});
    ASSERT_TRUE(imageset::write(path("a.png"), base));
    ASSERT_TRUE(imageset::write(path("b.jpg"), base, 80));
    const std::string jpeg = hostile::readBytes(path("b.jpg"));
    ASSERT_TRUE(hostile::writeBytes(path("comments.jpg"), hostile::withEmptyComments(jpeg, 5000)));
    ASSERT_TRUE(hostile::writeBytes(path("junk.jpg"), hostile::withFakeFrame(hostile::declaring(jpeg, 24000, 24000), 100, 100)));
    ASSERT_TRUE(hostile::writeTiffSizedTwice(path("twice.tif"), 24000, 24000, 100, 100, false));
    std::filesystem::copy_file(path("twice.tif"), path("twice copy.tif"));
    ASSERT_TRUE(hostile::writeHdrLongLine(path("long.hdr"), 12000, 12000, 100, 100, false));

    const auto child = [&] {
        memorybound::capAddressSpace(uint64_t(3) << 30);
        const uint64_t start = memorybound::startPeak();
        const SearchRecord record = search();
        const uint64_t growth = memorybound::peakGrowth(start);
        const std::string text = log();
        const std::set<std::set<std::string>> pair{{"a.png", "b.jpg", "comments.jpg"}};
        bool ok = record.nameGroups() == pair && record.finals == 1 && growth < (uint64_t(256) << 20);
        for (const char* named : {"/twice.tif (24000 x 24000 pixels)", "/twice copy.tif (24000 x 24000 pixels)",
                                  "/long.hdr (12000 x 12000 pixels)", "Read image failed: "}) {
            if (text.find(named) == std::string::npos) {
                std::fprintf(stderr, "not named in the log: %s\n", named);
                ok = false;
            }
        }
        std::fprintf(stderr, "%s, peak growth %llu MiB\n", describe(record).c_str(),
                     (unsigned long long)(growth >> 20));
        return ok;
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(child() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(SimagexBudgetTest, decodersTogetherHoldNoMoreThanTheBudget)
{
    if (memorybound::kUnderSanitizer) {
        GTEST_SKIP() << "the sanitizers reserve address space of their own";
    }
    if (std::thread::hardware_concurrency() < 4) {
        GTEST_SKIP() << "fewer than four decoders would stay under the bound anyway";
    }
    // Each takes about 17 MiB to hash, so one fits at a time; four at once
    // would take 68.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const std::string name = "panorama" + std::to_string(seed) + ".png";
        ASSERT_TRUE(imageset::write(path(name.c_str()), imageset::makeBase(Kind::shapes, seed, {2048, 2048})));
    }
    const auto child = [&] {
        // Pixels given back go to the system at once, so that the peak counts
        // the pixels in flight, not what each thread's heap keeps for reuse.
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        SimagexSetDecodeBudgetForTesting(uint64_t(24) << 20);
        memorybound::capAddressSpace(uint64_t(3) << 30);
        const uint64_t start = memorybound::startPeak();
        search();
        const uint64_t growth = memorybound::peakGrowth(start);
        const bool compared = log().find("6 of 6 images, 0 unreadable") != std::string::npos;
        std::fprintf(stderr, "compared %d, peak growth %llu MiB\n", int(compared), (unsigned long long)(growth >> 20));
        return compared && growth < (uint64_t(32) << 20);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(child() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(SimagexBudgetTest, aJpegLargerThanTheBudgetIsComparedReducedAndOtherFormatsAreLeftOut)
{
    const cv::Mat base = imageset::makeBase(Kind::photo, 5, {600, 600});
    ASSERT_TRUE(imageset::write(path("fine.jpg"), base, 95));
    ASSERT_TRUE(imageset::write(path("coarse.jpg"), base, 60));
    ASSERT_TRUE(imageset::write(path("lossless.png"), base));
    // A quarter of each side no longer fits beside the file's bytes; an
    // eighth does.
    SimagexSetDecodeBudgetForTesting(100 * 1024 + std::filesystem::file_size(path("fine.jpg")));
    const SearchRecord record = search();
    EXPECT_EQ(record.nameGroups(), (std::set<std::set<std::string>>{{"coarse.jpg", "fine.jpg"}}));
    EXPECT_NE(log().find(path("lossless.png") + " (600 x 600 pixels)"), std::string::npos);
    EXPECT_EQ(log().find("fine.jpg ("), std::string::npos);
}

// The budget's turns: a decode that fits passes one waiting for nearly the
// whole budget, but never takes the room it waits for once there is room,
// and passes it only so often.
TEST(DecodeBudgetTurnsTest, WhatFitsPassesTheOneWaitingForRoomBoundedly)
{
    using simagex::DecodeBudget;
    using Asked = std::future<std::optional<DecodeBudget::Grant>>;
    using namespace std::chrono_literals;
    DecodeBudget budget(100);
    // Every wait ends when the test does, also when it fails midway.
    std::atomic<bool> over{false};
    std::atomic<bool> giveUp{false};
    std::optional<DecodeBudget::Grant> held;
    Asked large;
    Asked small;
    Asked later;
    Asked blocked;
    const auto ask = [&](uint64_t bytes, std::atomic<bool>* until = nullptr) {
        return std::async(std::launch::async, [&budget, &over, bytes, until] {
            return budget.acquire(bytes, [&over, until] { return over.load() || (until && until->load()); });
        });
    };
    struct Over {
        std::atomic<bool>& flag;
        ~Over() { flag = true; }
    } endsWaits{over};

    held = budget.acquire(60);
    ASSERT_TRUE(held);
    large = ask(70);
    ASSERT_EQ(large.wait_for(200ms), std::future_status::timeout);

    // Beside the 60 held, a 30 fits: it does not wait for the 70.
    small = ask(30);
    ASSERT_EQ(small.wait_for(10s), std::future_status::ready);
    ASSERT_TRUE(small.get());

    // Asked after the 70, a 45 fits once the 60 goes, as the 70 does, but
    // not beside it: the 70 goes first and the 45 waits for it.
    later = ask(45);
    ASSERT_EQ(later.wait_for(200ms), std::future_status::timeout);
    held.reset();
    ASSERT_EQ(large.wait_for(10s), std::future_status::ready);
    std::optional<DecodeBudget::Grant> largeGrant = large.get();
    ASSERT_TRUE(largeGrant);
    EXPECT_EQ(later.wait_for(200ms), std::future_status::timeout);
    EXPECT_LE(budget.peakHeld(), 100u);
    largeGrant.reset();
    ASSERT_EQ(later.wait_for(10s), std::future_status::ready);
    ASSERT_TRUE(later.get());

    // A stream of small decodes passes the one waiting only so often; then
    // the next waits behind it, until that one has its turn or gives up.
    held = budget.acquire(60);
    large = ask(70, &giveUp);
    ASSERT_EQ(large.wait_for(200ms), std::future_status::timeout);
    for (int i = 0; i < DecodeBudget::kMostPasses; ++i) {
        small = ask(10);
        ASSERT_EQ(small.wait_for(10s), std::future_status::ready) << "pass " << i;
        ASSERT_TRUE(small.get());
    }
    blocked = ask(10);
    EXPECT_EQ(blocked.wait_for(200ms), std::future_status::timeout);
    giveUp = true;
    ASSERT_EQ(large.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(large.get());
    ASSERT_EQ(blocked.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(blocked.get());
    EXPECT_EQ(budget.held(), 60u);
}

}  // namespace
