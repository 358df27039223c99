// The library end to end through its C interface, over generated images.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "DecoderGate.h"
#include "HostilePictures.h"
#include "ImageHash.h"
#include "ImageSet.h"
#include "SearchRecorder.h"
#include "Simagex.h"
#include "SimagexTesting.h"
#include "TestSupport.h"

using imageset::Kind;

namespace {

// Every generated base picture has this size, so the "_half" variants come out at 320x240 and the
// flat grey pair also differs in size.
const cv::Size kSize(640, 480);

// Returns the text before the first underscore, e.g. "photo1_copy.tiff" gives "photo1". A name
// with no underscore comes back whole, because find returns npos and substr then keeps everything.
std::string stem(const std::string& name)
{
    return name.substr(0, name.find('_'));
}

// One folder is built once for the whole suite and shared by every test in it; the tests only read
// it, so the order in which they run does not matter.
class SimagexSetTest : public ::testing::Test {
protected:
    // For each of the five kinds and seeds 1 and 2, this writes a base picture, six variants of it
    // and one unrelated picture made from seed + 10. That is 5 * 2 * 8 = 80 files, plus four flat
    // ones, 84 in all, the total the progress test expects. An ASSERT failing here returns from
    // this function early and leaves the set incomplete.
    static void SetUpTestSuite()
    {
        // Held through a static pointer so the folder outlives every single test and is removed
        // only in TearDownTestSuite.
        dir_ = new QTemporaryDir();
        root_ = dir_->path().toStdString();
        const Kind kinds[] = {Kind::gradient, Kind::shapes, Kind::noise, Kind::texture, Kind::photo};
        const char* names[] = {"gradient", "shapes", "noise", "texture", "photo"};
        for (int k = 0; k < 5; ++k) {
            for (unsigned seed = 1; seed <= 2; ++seed) {
                const cv::Mat base = imageset::makeBase(kinds[k], seed, kSize);
                // The prefix, e.g. root + "/photo1", is shared by every variant of one base, so
                // stem() of a file name names the group it belongs to.
                const std::string s = root_ + "/" + names[k] + std::to_string(seed);
                ASSERT_TRUE(imageset::write(s + "_base.png", base));
                // Variants: half size as JPEG quality 90, the full picture as JPEG quality 40,
                // brightened by 1.1, and copies in WebP, TIFF and an upper-case .BMP extension,
                // which also checks that extensions are matched regardless of case.
                ASSERT_TRUE(imageset::write(s + "_half.jpg", imageset::resized(base, 0.5), 90));
                ASSERT_TRUE(imageset::write(s + "_q40.jpg", base, 40));
                ASSERT_TRUE(imageset::write(s + "_bright.png", imageset::brightened(base, 1.1)));
                ASSERT_TRUE(imageset::write(s + "_copy.webp", base));
                ASSERT_TRUE(imageset::write(s + "_copy.tiff", base));
                ASSERT_TRUE(imageset::write(s + "_copy.BMP", base));
                // Unrelated images of the same kind.
                ASSERT_TRUE(imageset::write(root_ + "/" + names[k] + std::to_string(seed + 10) + "_alone.jpg",
                                            imageset::makeBase(kinds[k], seed + 10, kSize), 90));
            }
        }
        // The two greys (128 and 131, at different sizes) are expected to form one group; the flat
        // red and flat blue must match nothing.
        ASSERT_TRUE(imageset::write(root_ + "/flatgrey_a.png", imageset::makeFlat({128, 128, 128}, kSize)));
        ASSERT_TRUE(imageset::write(root_ + "/flatgrey_b.jpg", imageset::makeFlat({131, 131, 131}, {320, 240}), 90));
        ASSERT_TRUE(imageset::write(root_ + "/flatred_a.png", imageset::makeFlat({0, 0, 200}, kSize)));
        ASSERT_TRUE(imageset::write(root_ + "/flatblue_a.png", imageset::makeFlat({200, 60, 0}, kSize)));
    }
    // Deleting the QTemporaryDir removes the folder and everything written into it.
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    static QTemporaryDir* dir_;
    static std::string root_;
};

QTemporaryDir* SimagexSetTest::dir_ = nullptr;
std::string SimagexSetTest::root_;

// Expected: ten groups of seven (one per kind and seed), plus the grey pair; the "_alone" files
// and the red and blue flats appear in no group.
TEST_F(SimagexSetTest, variantsOfABaseFormOneGroupAndUnrelatedImagesNone)
{
    SearchSetup setup;
    setup.folders = {root_};
    const SearchRecord record = runSearch(setup);
    // ASSERT rather than EXPECT, since comparing groups of a failed search would only add noise.
    ASSERT_EQ(record.code, kOk);
    EXPECT_FALSE(record.badJson);

    std::set<std::set<std::string>> expected;
    for (const char* name : {"gradient", "shapes", "noise", "texture", "photo"}) {
        for (int seed = 1; seed <= 2; ++seed) {
            const std::string s = name + std::to_string(seed);
            expected.insert({s + "_base.png", s + "_bright.png", s + "_copy.BMP", s + "_copy.tiff", s + "_copy.webp",
                             s + "_half.jpg", s + "_q40.jpg"});
        }
    }
    expected.insert({"flatgrey_a.png", "flatgrey_b.jpg"});
    // nameGroups() gives each group as a set of file names, so neither member order nor group
    // order affects this comparison.
    EXPECT_EQ(record.nameGroups(), expected);

    // The source is listed among its own members, and nothing twice.
    for (const auto& [source, members] : record.groups) {
        // The first member of each group must be the source file itself.
        EXPECT_EQ(members.front(), source);
    }
    // After sorting, equal names sit next to each other, so adjacent_find returns end only if no
    // file was reported twice.
    std::vector<std::string> order = record.reportedOrder;
    std::sort(order.begin(), order.end());
    EXPECT_EQ(std::adjacent_find(order.begin(), order.end()), order.end());
}

TEST_F(SimagexSetTest, thresholdHundredGroupsOnlyIdenticalHashes)
{
    SearchSetup setup;
    setup.folders = {root_};
    // With the threshold at 100, the test expects only pictures whose hashes are identical to
    // share a group.
    setup.threshold = 100;
    const SearchRecord record = runSearch(setup);
    ASSERT_EQ(record.code, kOk);
    ASSERT_FALSE(record.groups.empty());
    for (const auto& [source, members] : record.groups) {
        // Each member is hashed again here and compared with its source: both the DCT and gradient
        // hashes must be equal, and the stems must agree, so no group spans two base pictures.
        const auto sourceHash = simagex::hashFile(source);
        ASSERT_TRUE(sourceHash);
        for (const auto& member : members) {
            const auto hash = simagex::hashFile(member);
            ASSERT_TRUE(hash);
            EXPECT_EQ(hash->dct, sourceHash->dct) << member;
            EXPECT_EQ(hash->gradient, sourceHash->gradient) << member;
            EXPECT_EQ(stem(member.substr(member.rfind('/') + 1)), stem(source.substr(source.rfind('/') + 1)));
        }
    }
    // Lossless copies decode to the same pixels, so they stay together.
    bool found = false;
    // The flag is combined with ||, so one group holding all three lossless files is enough,
    // whatever the other groups look like.
    for (const auto& g : record.nameGroups()) {
        found = found || (g.count("photo1_base.png") && g.count("photo1_copy.tiff") && g.count("photo1_copy.BMP"));
    }
    EXPECT_TRUE(found);
}

TEST_F(SimagexSetTest, groupsAreTheSameOverTenRuns)
{
    SearchSetup setup;
    setup.folders = {root_};
    const SearchRecord first = runSearch(setup);
    // Nine more runs after the first make ten; "run + 2" labels a failure with the number of the
    // run that differed.
    for (int run = 0; run < 9; ++run) {
        const SearchRecord again = runSearch(setup);
        // Both the groups and the reported order must match exactly, so any ordering that depends
        // on thread timing makes this fail.
        ASSERT_EQ(again.groups, first.groups) << "run " << run + 2;
        ASSERT_EQ(again.reportedOrder, first.reportedOrder);
    }
}

TEST_F(SimagexSetTest, progressNeverGoesBackAndEndsWithOneFinish)
{
    SearchSetup setup;
    setup.folders = {root_};
    const SearchRecord record = runSearch(setup);
    ASSERT_FALSE(record.progress.empty());
    EXPECT_EQ(record.finals, 1);
    EXPECT_EQ(record.progress.back().type, kProgressFinished);
    EXPECT_DOUBLE_EQ(record.progress.back().ratio, 1.0);
    // 84 is the file count written by SetUpTestSuite.
    EXPECT_EQ(record.progress.back().total, 84);
    // Starts at 1 so each report is compared with the one before it; equal ratios are allowed.
    for (size_t i = 1; i < record.progress.size(); ++i) {
        EXPECT_GE(record.progress[i].ratio, record.progress[i - 1].ratio);
    }
}

TEST_F(SimagexSetTest, stopEndsWithOneStoppedReport)
{
    SearchSetup setup;
    setup.folders = {root_};
    // The stop is requested on every running report, not only the first, so repeated stops must
    // still give a single final report.
    setup.onProgress = [](const SearchRecord::Progress& p) {
        if (p.type == kProgressRunning) {
            StopFindDuplicates(10);
        }
    };
    // Stop from the first report on; a search that beat it is not an error.
    const SearchRecord record = runSearch(setup);
    EXPECT_EQ(record.finals, 1);
    // The search may finish before the first stop arrives, so either a stopped or an ok result is
    // accepted, but there must be exactly one final report either way.
    if (record.code == kStoped) {
        EXPECT_EQ(record.progress.back().type, kProgressStopped);
    } else {
        EXPECT_EQ(record.code, kOk);
    }

    // A stop asked while nothing runs does not touch the next search.
    StopFindDuplicates(10);
    SearchSetup plain;
    plain.folders = {root_};
    const SearchRecord next = runSearch(plain);
    EXPECT_EQ(next.code, kOk);
    EXPECT_EQ(next.progress.back().type, kProgressFinished);
}

// A stop does not wait for the image being decoded (a large one takes
// seconds, and the codec cannot be interrupted): the search ends with its
// stopped report while that decoder is still busy, and the decoder, left to
// end by itself, touches neither the next search nor its results.
TEST_F(SimagexSetTest, aStopEndsTheSearchWhileAnImageIsStillBeingDecoded)
{
    SearchSetup setup;
    setup.folders = {root_};
    // An undisturbed run gives the groups the disturbed run below is compared with.
    const SearchRecord undisturbed = runSearch(setup);
    ASSERT_EQ(undisturbed.code, kOk);

    // The gate's predicate picks out the one file whose decode is held; only photo1_base.png
    // matches.
    DecoderGate gate([](const std::string& path) { return path.find("/photo1_base.png") != std::string::npos; });
    // std::launch::async puts the search on its own thread, so this thread can wait for the held
    // decode and then stop the search.
    auto search = std::async(std::launch::async, [&] { return runSearch(setup); });
    // Waiting until the decode is actually held makes sure the stop arrives while that decoder is
    // busy.
    ASSERT_TRUE(gate.waitUntilHolding());
    StopFindDuplicates(10);
    // The search gets 20 seconds to end after the stop; if it has not, the gate is released below
    // so that search.get() cannot hang the test.
    const bool ended = search.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the stopped search waited for the image in hand";
    // The decoder is still held when the search has ended, which shows the search returned without
    // waiting for it.
    EXPECT_TRUE(gate.isHolding());
    // The held decoder still counts as running, even though the search that started it has ended.
    EXPECT_GE(SimagexDecodersRunning(), 1);
    if (!ended) {
        gate.release();
    }
    const SearchRecord stopped = search.get();
    EXPECT_EQ(stopped.code, kStoped);
    EXPECT_EQ(stopped.finals, 1);
    EXPECT_EQ(stopped.progress.back().type, kProgressStopped);

    // The next search runs while the old decoder is still held, and it is
    // let go half-way (with the new search's own decoder of that image,
    // held there too): the groups are those of an undisturbed search.
    std::atomic<bool> letGo{false};
    // setup is reused with a new callback. exchange lets only the first report above 0.3 release
    // the gate, however many reports follow and from whichever thread they come.
    setup.onProgress = [&](const SearchRecord::Progress& p) {
        if (p.ratio > 0.3 && !letGo.exchange(true)) {
            gate.release();
        }
    };
    const SearchRecord next = runSearch(setup);
    // Releases the gate in case no report ever passed 0.3, so the held decoders can end before the
    // final wait.
    gate.release();
    EXPECT_EQ(next.code, kOk);
    EXPECT_EQ(next.finals, 1);
    // The groups must equal those of the undisturbed search, so the old decoder, ending late, has
    // not added to or changed the new results.
    EXPECT_EQ(next.nameGroups(), undisturbed.nameGroups());
    // waitUntil polls until every decoder, including the one left from the stopped search, has
    // ended.
    EXPECT_TRUE(waitUntil([] { return SimagexDecodersRunning() == 0; }));
}

// Builds the options as a raw 45-byte buffer: the threshold as a double at byte 4, the minimum
// size at 16, the white-list pointer at 20, the extension-array pointer at 32, the extension count
// at 40 and the byte at 44. The pointers take 8 bytes each, as on a 64-bit build.
TEST_F(SimagexSetTest, optionsAreReadAtTheDocumentedByteOffsets)
{
    const std::string grey = root_ + "/flatgrey_a.png";
    // The size of the flat grey PNG becomes the minimum size, so that file itself still qualifies.
    const auto size = int32_t(std::filesystem::file_size(grey));
    // ".PNG" is upper-case while the files end in ".png"; the expected count below counts the
    // lower-case .png files, so the test expects extension matching to ignore case.
    std::vector<std::string> ext{".PNG", ".jpg"};
    // These point into ext's strings, which must stay alive until the search has returned.
    const char* extPtrs[] = {ext[0].c_str(), ext[1].c_str()};
    // Zero-initialised, so every byte not written below is zero.
    unsigned char raw[45] = {};
    const double threshold = 100;
    const int32_t minSize = size;  // drops every smaller file
    const int32_t count = 2;
    const char* const* extArray = extPtrs;
    const char* const* whiteArray = nullptr;
    std::memcpy(raw + 4, &threshold, 8);
    std::memcpy(raw + 16, &minSize, 4);
    std::memcpy(raw + 20, &whiteArray, 8);
    std::memcpy(raw + 32, &extArray, 8);
    std::memcpy(raw + 40, &count, 4);
    raw[44] = 1;
    SearchSetup setup;
    setup.folders = {root_};
    const SearchRecord record = runSearchRaw(setup, raw);
    ASSERT_EQ(record.code, kOk);
    // Only .png and .jpg files of at least the flat PNG's size took part.
    size_t expected = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
        const std::string e = entry.path().extension().string();
        // Mirrors the filter the options ask for: only .png and .jpg extensions, and at least the
        // grey PNG's size (>=, so that file counts).
        if ((e == ".png" || e == ".jpg") && int64_t(entry.file_size()) >= size) {
            ++expected;
        }
    }
    EXPECT_EQ(record.progress.back().total, (long long)expected);
}

TEST_F(SimagexSetTest, textsOfTheCallerAreNotReadAfterTheStart)
{
    // The caller scribbles over its texts once the search runs; the search
    // still uses what it was given.
    std::vector<std::string> ext{".png"};
    // strdup gives copies the callback can overwrite; they are freed once the search has returned.
    std::vector<char*> texts{strdup(".png")};
    std::vector<char*> white{strdup((root_ + "/nothing-here/").c_str())};
    // The {} zeroes every field left unset here.
    FindOptions options{};
    options.threshold = 85;
    options.extensions = texts.data();
    options.extensionCount = 1;
    options.whiteList = white.data();
    options.whiteListCount = 1;
    SearchSetup setup;
    setup.folders = {root_};
    // Runs on every progress report, so from the first report on, the extension reads ".xyz" and
    // the white-list path is cut short.
    setup.onProgress = [&](const SearchRecord::Progress&) {
        std::strcpy(texts[0], ".xyz");
        white[0][0] = '\0';
    };
    // runSearch builds its own record; go through the raw path instead.
    const SearchRecord record = runSearchRaw(setup, reinterpret_cast<const unsigned char*>(&options));
    free(texts[0]);
    free(white[0]);
    size_t pngs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
        pngs += entry.path().extension() == ".png";
    }
    // The total equals the number of .png files, so the ".png" given at the start was used
    // throughout, not the ".xyz" written afterwards.
    EXPECT_EQ(record.progress.back().total, (long long)pngs);
}

// Icons drawn the way symbolic icons are made: one colour in every pixel,
// the shape only in the alpha channel.
class SimagexTransparencyTest : public ::testing::Test {
protected:
    // dir_ is a member, so each test gets a fresh, empty folder.
    void SetUp() override { root_ = dir_.path().toStdString(); }

    // The shape is drawn as 255 into a 64x64 alpha mask and shrunk with INTER_AREA to the
    // requested side; every BGR pixel gets the same colour, and the mask becomes the fourth
    // channel.
    static cv::Mat icon(const std::function<void(cv::Mat&)>& draw, cv::Scalar colour, int side)
    {
        cv::Mat alpha(64, 64, CV_8U, cv::Scalar(0));
        draw(alpha);
        // At 64 the mask already has the right size, so no resize is done.
        if (side != 64) {
            cv::resize(alpha, alpha, {side, side}, 0, 0, cv::INTER_AREA);
        }
        cv::Mat bgr(alpha.size(), CV_8UC3, colour);
        std::vector<cv::Mat> channels;
        cv::split(bgr, channels);
        channels.push_back(alpha);
        cv::Mat out;
        cv::merge(channels, out);
        return out;
    }
    // Over white, the way a flattened copy is made.
    static cv::Mat flattened(const cv::Mat& bgra)
    {
        // Each channel becomes (c * a + 255 * (255 - a)) / 255: alpha 0 gives white, alpha 255
        // gives c, and c = 190 at a = 128 gives (24320 + 32385) / 255 ≈ 222.4, rounded to 222.
        cv::Mat out(bgra.size(), CV_8UC3);
        for (int y = 0; y < bgra.rows; ++y) {
            for (int x = 0; x < bgra.cols; ++x) {
                const cv::Vec4b p = bgra.at<cv::Vec4b>(y, x);
                for (int c = 0; c < 3; ++c) {
                    out.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uchar>((p[c] * p[3] + 255.0 * (255 - p[3])) / 255.0);
                }
            }
        }
        return out;
    }
    std::string path(const std::string& name) const { return root_ + "/" + name; }

    QTemporaryDir dir_;
    std::string root_;
};

TEST_F(SimagexTransparencyTest, distinctIconsStayApartAndAFlattenedCopyStillMatches)
{
    // Anti-aliased edges leave partly transparent pixels along every outline.
    const auto aa = cv::LINE_AA;
    const cv::Scalar on(255);
    using Points = std::vector<cv::Point>;
    const std::vector<std::pair<std::string, std::function<void(cv::Mat&)>>> shapes = {
        {"go-next", [&](cv::Mat& a) { cv::fillPoly(a, std::vector<Points>{{{12, 26}, {36, 26}, {36, 12}, {56, 32}, {36, 52}, {36, 38}, {12, 38}}}, on, aa); }},
        {"go-up", [&](cv::Mat& a) { cv::fillPoly(a, std::vector<Points>{{{32, 6}, {54, 30}, {40, 30}, {40, 58}, {24, 58}, {24, 30}, {10, 30}}}, on, aa); }},
        {"ring", [&](cv::Mat& a) { cv::circle(a, {32, 32}, 22, on, 6, aa); }},
        {"close", [&](cv::Mat& a) { cv::line(a, {14, 14}, {50, 50}, on, 8, aa); cv::line(a, {50, 14}, {14, 50}, on, 8, aa); }},
        {"menu", [&](cv::Mat& a) { for (int y : {14, 30, 46}) cv::rectangle(a, cv::Rect(8, y, 48, 6), on, cv::FILLED, aa); }},
        {"search", [&](cv::Mat& a) { cv::circle(a, {26, 26}, 15, on, 6, aa); cv::line(a, {37, 37}, {56, 56}, on, 8, aa); }},
        {"check", [&](cv::Mat& a) { cv::polylines(a, std::vector<Points>{{{10, 34}, {26, 50}, {54, 16}}}, false, on, 8, aa); }},
        {"triangle", [&](cv::Mat& a) { cv::fillPoly(a, std::vector<Points>{{{6, 56}, {32, 8}, {58, 56}}}, on, aa); }},
        {"dot-corner", [&](cv::Mat& a) { cv::circle(a, {18, 18}, 12, on, cv::FILLED, aa); }},
        {"bar-side", [&](cv::Mat& a) { cv::rectangle(a, cv::Rect(44, 4, 14, 56), on, cv::FILLED, aa); }},
        {"list-add", [&](cv::Mat& a) { cv::rectangle(a, cv::Rect(28, 8, 8, 48), on, cv::FILLED, aa); cv::rectangle(a, cv::Rect(8, 28, 48, 8), on, cv::FILLED, aa); }},
        {"window", [&](cv::Mat& a) { cv::rectangle(a, cv::Rect(6, 10, 52, 44), on, 4, aa); cv::rectangle(a, cv::Rect(6, 10, 52, 12), on, cv::FILLED, aa); }},
        {"pause", [&](cv::Mat& a) { cv::rectangle(a, cv::Rect(14, 10, 12, 44), on, cv::FILLED, aa); cv::rectangle(a, cv::Rect(38, 10, 12, 44), on, cv::FILLED, aa); }},
        {"media-play", [&](cv::Mat& a) { cv::fillPoly(a, std::vector<Points>{{{16, 8}, {56, 32}, {16, 56}}}, on, aa); }},
        {"palette", [&](cv::Mat& a) {
             // The disc is drawn first and the holes are then drawn as 0, which clears the alpha
             // there.
             cv::circle(a, {32, 32}, 26, on, cv::FILLED, aa);
             for (const cv::Point p : {cv::Point(20, 22), cv::Point(34, 16), cv::Point(46, 28)}) {
                 cv::circle(a, p, 5, cv::Scalar(0), cv::FILLED, aa);
             }
             cv::circle(a, {36, 44}, 8, cv::Scalar(0), cv::FILLED, aa);
         }},
    };
    // Grey (the usual symbolic colour), dark, and white: white on the
    // white background shows nothing, and only the outline is left. Each
    // shape once, in one colour and size: no two files show one icon.
    const cv::Scalar colours[] = {cv::Scalar(190, 190, 190), cv::Scalar(54, 52, 46), cv::Scalar(255, 255, 255)};
    // Colour and side cycle with different periods (i % 3 and i % 4), e.g. shape 5, "search", is
    // white at 32 pixels, so no two files show the same icon.
    const int sides[] = {16, 32, 64, 24};
    for (size_t i = 0; i < shapes.size(); ++i) {
        ASSERT_TRUE(imageset::write(path(shapes[i].first + ".png"), icon(shapes[i].second, colours[i % 3], sides[i % 4])));
    }
    // Fifteen shapes, so with the four cutout files the search should count 19 files.
    const int made = int(shapes.size());

    // A picture with a soft transparent edge, its copy flattened onto
    // white as a JPEG, and transparent WebP copies (lossless and lossy).
    const cv::Mat photo = imageset::makeBase(Kind::photo, 5, {240, 180});
    cv::Mat mask(photo.size(), CV_8U, cv::Scalar(0));
    // A filled ellipse, blurred with a 21x21 Gaussian, gives the mask a soft edge.
    cv::ellipse(mask, {120, 90}, {100, 75}, 0, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    cv::GaussianBlur(mask, mask, {21, 21}, 0);
    std::vector<cv::Mat> channels;
    cv::split(photo, channels);
    channels.push_back(mask);
    cv::Mat cutOut;
    cv::merge(channels, cutOut);
    ASSERT_TRUE(imageset::write(path("cutout.png"), cutOut));
    // Flattened over white and saved as JPEG quality 90, so this file has no alpha channel at all.
    ASSERT_TRUE(imageset::write(path("cutout-flat.jpg"), flattened(cutOut), 90));
    ASSERT_TRUE(imageset::write(path("cutout.webp"), cutOut));
    // Written with cv::imwrite directly to set the WebP quality to 90.
    ASSERT_TRUE(cv::imwrite(path("cutout-lossy.webp"), cutOut, {cv::IMWRITE_WEBP_QUALITY, 90}));

    SearchSetup setup;
    setup.folders = {root_};
    const SearchRecord record = runSearch(setup);
    ASSERT_EQ(record.code, kOk);
    EXPECT_EQ(record.progress.back().total, made + 4);
    // The four cutout files must form the only group; no icon, not even a white one whose colour
    // vanishes on the white background, may match another.
    EXPECT_EQ(record.nameGroups(), (std::set<std::set<std::string>>{
                                       {"cutout.png", "cutout-flat.jpg", "cutout.webp", "cutout-lossy.webp"}}));
}

TEST_F(SimagexTransparencyTest, anOpaqueAlphaChangesNothingAndAnEvenImageStaysFlat)
{
    // An alpha channel that is opaque everywhere hashes like the same
    // picture without one.
    const cv::Mat photo = imageset::makeBase(Kind::photo, 9, {160, 120});
    cv::Mat opaque;
    // BGR2BGRA adds an alpha channel of 255 to every pixel.
    cv::cvtColor(photo, opaque, cv::COLOR_BGR2BGRA);
    ASSERT_TRUE(imageset::write(path("plain.png"), photo));
    ASSERT_TRUE(imageset::write(path("opaque-alpha.png"), opaque));
    const auto plain = simagex::hashFile(path("plain.png"));
    const auto withAlpha = simagex::hashFile(path("opaque-alpha.png"));
    ASSERT_TRUE(plain && withAlpha);
    EXPECT_EQ(withAlpha->dct, plain->dct);
    EXPECT_EQ(withAlpha->gradient, plain->gradient);
    // The two hashes and the mean colour must be equal in every part.
    EXPECT_EQ(withAlpha->meanColour, plain->meanColour);

    // Wholly transparent: the background alone, one flat colour.
    cv::Mat clear(40, 40, CV_8UC4, cv::Scalar(10, 200, 30, 0));
    ASSERT_TRUE(imageset::write(path("clear.png"), clear));
    const auto blank = simagex::hashFile(path("clear.png"));
    ASSERT_TRUE(blank);
    // The picture must hash as flat.
    EXPECT_TRUE(blank->flat);
    // None of the stored channels is 255, so 255 here shows the transparent pixels were read as
    // the white background, not as their stored colour.
    EXPECT_NEAR(blank->meanColour[1], 255.0, 0.5);
}

class SimagexWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = dir_.path().toStdString();
        // Every file written by put without an image gets this same picture, so all of them are
        // expected to group together.
        image_ = imageset::makeBase(Kind::photo, 7, {200, 150});
    }
    // Writes the picture under root_, creating any parent folders, and returns the full path. It
    // uses EXPECT, not ASSERT, so a failed write does not end the calling test.
    std::string put(const std::string& relative, const cv::Mat* image = nullptr)
    {
        const std::string path = root_ + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(imageset::write(path, image ? *image : image_));
        return path;
    }
    // Gathers the members of all groups, with root_ and the slash after it cut off, so every
    // member is expected to lie under root_.
    std::set<std::string> members(const SearchRecord& record)
    {
        std::set<std::string> out;
        for (const auto& [s, m] : record.groups) {
            for (const auto& p : m) {
                out.insert(p.substr(root_.size() + 1));
            }
        }
        return out;
    }
    QTemporaryDir dir_;
    std::string root_;
    cv::Mat image_;
};

TEST_F(SimagexWalkTest, linksHiddenFilesExtensionsAndHardLinks)
{
    put("a/one.png");
    put("a/TWO.JPG");
    put("a/.hidden.png");
    put(".secret/three.png");
    // A text file whose name only contains ".png" and ends in ".txt".
    std::ofstream(root_ + "/a/skip.png.txt") << "text";
    // A folder link pointing back into "a"; the totals below count no file through it.
    std::filesystem::create_directory_symlink(root_ + "/a", root_ + "/linked");
    std::filesystem::create_symlink(root_ + "/a/one.png", root_ + "/a/link.png");
    // A hard link to the same file as one.png; the expected total of 2 counts the pair once.
    std::filesystem::create_hard_link(root_ + "/a/one.png", root_ + "/a/hard.png");
    ::mkfifo((root_ + "/a/pipe.png").c_str(), 0600);

    SearchSetup setup;
    setup.folders = {root_};
    // With hidden files skipped: no .hidden.png, nothing under .secret, no link.png, no pipe.png
    // and no .txt file.
    setup.skipHidden = true;
    const SearchRecord record = runSearch(setup);
    ASSERT_EQ(record.code, kOk);
    // Only one.png (or hard.png) and TWO.JPG count, which also shows extensions matching
    // regardless of case.
    EXPECT_EQ(record.progress.back().total, 2);  // one.png (or its hard link) and TWO.JPG
    // Both are the same picture, so they form one group of two.
    EXPECT_EQ(members(record).size(), 2u);

    setup.skipHidden = false;
    const SearchRecord all = runSearch(setup);
    // Searching hidden entries adds .hidden.png and .secret/three.png: 4.
    EXPECT_EQ(all.progress.back().total, 4);
}

TEST_F(SimagexWalkTest, whiteListPathsOnlyExcludeAndMatchWholeComponents)
{
    put("keep/a.png");
    put("keep/b.png");
    put("skip/c.png");
    put("skipper/d.png");
    SearchSetup setup;
    setup.folders = {root_};
    // "skip/" excludes that folder but not "skipper", so names are matched on whole path
    // components, not as text prefixes.
    setup.whiteList = {root_ + "/skip/"};
    SearchRecord record = runSearch(setup);
    EXPECT_EQ(members(record), (std::set<std::string>{"keep/a.png", "keep/b.png", "skipper/d.png"}));

    // A white-list folder outside the searched folders is not searched.
    put("other/e.png");
    // Only "keep" is searched, and the white list names another folder, so the white list adds
    // nothing to the search.
    setup.folders = {root_ + "/keep"};
    setup.whiteList = {root_ + "/other/"};
    record = runSearch(setup);
    EXPECT_EQ(members(record), (std::set<std::string>{"keep/a.png", "keep/b.png"}));
}

TEST_F(SimagexWalkTest, sizeLimitsAndUnreadableImages)
{
    // A null image makes put write image_, the 200x150 picture.
    put("small.png", nullptr);
    const cv::Mat big = imageset::makeBase(Kind::photo, 7, {800, 600});
    put("big.png", &big);
    std::ofstream(root_ + "/broken.png") << "not an image at all";
    // The size of small.png serves as both limits below.
    const int32_t smallSize = int32_t(std::filesystem::file_size(root_ + "/small.png"));

    const QString logFolder = dir_.path() + "/logs";
    // Initialising with a log folder makes the search write SimagexSDK.log there; the second
    // argument is passed as it stands.
    ASSERT_EQ(InitImageDuplicate(logFolder.toUtf8().constData(), ""), kOk);
    SearchSetup setup;
    setup.folders = {root_};
    // The maximum drops big.png, while the short text file broken.png still qualifies.
    setup.maxSize = smallSize;
    SearchRecord record = runSearch(setup);
    EXPECT_EQ(record.progress.back().total, 2);  // small.png and broken.png
    // No group: small.png has no partner and broken.png cannot be read.
    EXPECT_TRUE(record.groups.empty());
    // Named with the results, not only in the log.
    EXPECT_EQ(record.unread, (std::map<std::string, std::string>{{root_ + "/broken.png", "unreadable"}}));

    // Here 0 is expected to mean no maximum, and the minimum of smallSize + 1 leaves only big.png.
    setup.maxSize = 0;
    setup.minSize = smallSize + 1;
    record = runSearch(setup);
    EXPECT_EQ(record.progress.back().total, 1);

    QFile log(logFolder + "/SimagexSDK.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The log line carries code 11 and the full path of the file that failed.
    EXPECT_TRUE(text.contains("[code 11] Read image failed: " + QByteArray(root_.c_str()) + "/broken.png"));
}

// A picture whose data stops before its last rows (cut short, or cut and
// filled with zeros to its length as a stopped download leaves it) is
// damaged and in no group; data after a whole picture's end (the film of a
// motion photo) leaves it in the comparison.
TEST_F(SimagexWalkTest, picturesCutShortAreLeftOutAndDataAfterTheEndIsNot)
{
    const cv::Mat photo = imageset::makeBase(Kind::photo, 3, {640, 480});
    // Reads a whole file as bytes; binary mode keeps them unchanged.
    const auto bytesOf = [&](const std::string& name) {
        std::ifstream in(root_ + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto save = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
    };
    // Keeps the first share of the bytes, e.g. 97000 of 100000 at 0.97; padded then fills with
    // zero bytes back to 100000, so the length stays unchanged.
    const auto cut = [](const std::string& bytes, double share, bool padded) {
        std::string out = bytes.substr(0, size_t(double(bytes.size()) * share));
        if (padded) {
            out.resize(bytes.size(), '\0');
        }
        return out;
    };
    put("whole.jpg", &photo);
    put("whole.png", &photo);
    ASSERT_TRUE(cv::imwrite(root_ + "/progressive.jpg", photo, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    const std::string jpeg = bytesOf("whole.jpg");
    const std::string png = bytesOf("whole.png");
    const std::string progressive = bytesOf("progressive.jpg");
    // The length 12 is given explicitly because the literal starts with zero bytes, which would
    // otherwise end the string at once.
    std::string film("\0\0\0\x18" "ftypmp42", 12);
    for (int i = 0; i < 4096; ++i) {
        // For example, i = 7 gives 259 ^ 0 = 259, which a char stores as 3; the bytes are varied
        // on purpose so marker-like bytes occur.
        film += char((i * 37) ^ (i >> 3));  // 0xFF and markers among it
    }
    // A whole JPEG with extra data after it, which must still take part in the comparison.
    save("motion.jpg", jpeg + film);
    save("cut97.jpg", cut(jpeg, 0.97, false));
    save("cut99.jpg", cut(jpeg, 0.99, false));
    save("padded.jpg", cut(jpeg, 0.99, true));
    save("cutprogressive.jpg", cut(progressive, 0.99, false));
    save("cut.png", cut(png, 0.99, false));
    save("padded.png", cut(png, 0.99, true));
    // Cut, and closed again with an end marker: the scan data still runs
    // out before the last row.
    save("closed.jpg", cut(jpeg, 0.97, false) + "\xFF\xD9");
    // Cut at 60 percent and closed with an end marker, so its scans end before the picture is
    // complete.
    save("closedprogressive.jpg", cut(progressive, 0.6, false) + "\xFF\xD9");

    SearchSetup setup;
    setup.folders = {root_};
    const SearchRecord record = runSearch(setup);
    ASSERT_EQ(record.code, kOk);
    // Only the four whole pictures group; every cut, padded or re-closed file is left out.
    EXPECT_EQ(members(record), (std::set<std::string>{"whole.jpg", "whole.png", "progressive.jpg", "motion.jpg"}));
}

// A progressive JPEG followed by thousands of empty scans asks for as many
// passes over the picture: it is given up and named, and the search goes on.
TEST_F(SimagexWalkTest, aJpegAskingForEndlessWorkIsGivenUpAndNamed)
{
    const cv::Mat photo = imageset::makeBase(Kind::photo, 3, {640, 480});
    put("whole.png", &photo);
    ASSERT_TRUE(cv::imwrite(root_ + "/progressive.jpg", photo, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    // 30000 empty scans, far above the 500-scan limit named in the expected log line.
    ASSERT_TRUE(hostile::writeBytes(root_ + "/endless.jpg",
                                    hostile::withEmptyScans(hostile::readBytes(root_ + "/progressive.jpg"), 30000)));
    const std::string logFolder = dir_.path().toStdString() + "/logs";
    ASSERT_EQ(InitImageDuplicate(logFolder.c_str(), ""), kOk);

    SearchSetup setup;
    setup.folders = {root_};
    const SearchRecord record = runSearch(setup);
    ASSERT_EQ(record.code, kOk);
    EXPECT_EQ(members(record), (std::set<std::string>{"whole.png", "progressive.jpg"}));
    QFile log(QString::fromStdString(logFolder + "/SimagexSDK.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("given up, took too long: more than 500 scans to decode: " + QByteArray(root_.c_str())
                              + "/endless.jpg"));
    // The file is reported as given up, not as an ordinary read failure.
    EXPECT_FALSE(text.contains("Read image failed: " + QByteArray(root_.c_str()) + "/endless.jpg"));
    // It is also named among the results, with the reason "too long".
    EXPECT_EQ(record.unread, (std::map<std::string, std::string>{{root_ + "/endless.jpg", "too long"}}));
}

TEST_F(SimagexWalkTest, missingFoldersAndBadArgumentsStillEndTheSearch)
{
    SearchSetup setup;
    setup.folders = {root_ + "/does-not-exist"};
    SearchRecord record = runSearch(setup);
    // A folder that does not exist is not an error: the search ends ok with one final report.
    EXPECT_EQ(record.code, kOk);
    EXPECT_EQ(record.finals, 1);

    int finals = 0;
    // The callback must be a capture-less lambda to convert to a plain function pointer for the C
    // interface, so it reaches the local count through this static pointer.
    static int* counter = nullptr;
    counter = &finals;
    const auto progress = [](ProgressType type, JsonData) {
        if (type != kProgressRunning) {
            ++*counter;
        }
    };
    // Null folders and options fail with kParamInvaild, yet the progress callback still gets
    // exactly one non-running report.
    EXPECT_EQ(FindDuplicates(nullptr, 0, nullptr, [](JsonData) {}, progress), kParamInvaild);
    EXPECT_EQ(finals, 1);
}

TEST_F(SimagexWalkTest, namesThatAreNotUtf8ComeBackAsTheirBytes)
{
    // \xe9 on its own is not valid UTF-8, so the name cannot be passed through as UTF-8 text.
    const std::string odd = root_ + "/caf\xe9.png";  // Latin-1 byte, not UTF-8
    EXPECT_TRUE(imageset::write(odd, image_));
    put("plain.png");
    SearchSetup setup;
    setup.folders = {root_};
    const SearchRecord record = runSearch(setup);
    // The odd name and plain.png hold the same picture, so they form the only group.
    ASSERT_EQ(record.groups.size(), 1u);
    ASSERT_FALSE(record.badJson);
    // The reader sees U+DCE9 for the byte and maps it back to the name.
    std::set<std::string> names(record.groups.begin()->second.begin(), record.groups.begin()->second.end());
    // The path read back from the results must equal the original bytes.
    EXPECT_TRUE(names.count(odd)) << "odd name lost";
}

}  // namespace

// The Trash holds what the user has already removed: the home Trash wherever
// it is met, and .Trash / .Trash-<uid> at the top of a volume, are never
// entered, also with hidden folders searched. The same names elsewhere are
// ordinary folders.
TEST_F(SimagexWalkTest, trashFoldersAreNotEntered)
{
    // The home Trash is placed under root_ by pointing XDG_DATA_HOME at root_ + "/data"; the old
    // value is kept for restoring.
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root_ + "/data"));
    // The deleter runs when restore goes out of scope, including on GTEST_SKIP or a failed ASSERT,
    // and either unsets the variable or puts the saved value back.
    const std::shared_ptr<void> restore(nullptr, [&](void*) {
        if (savedData.isNull()) {
            qunsetenv("XDG_DATA_HOME");
        } else {
            qputenv("XDG_DATA_HOME", savedData);
        }
    });
    put("pictures/a.png");
    put("data/Trash/files/a.png");
    put("sub/.Trash-1000/files/a.png");
    SearchSetup setup;
    // The home Trash is listed as a folder to search and must still not be entered;
    // sub/.Trash-1000 is not at the top of a volume, so it is searched like any other folder.
    setup.folders = {root_, root_ + "/data/Trash/files"};
    EXPECT_EQ(members(runSearch(setup)), (std::set<std::string>{"pictures/a.png", "sub/.Trash-1000/files/a.png"}));

    SmallFileSystem volume(2048);
    // Without a mounted volume, the rest of the test is skipped.
    if (!volume.mounted()) {
        GTEST_SKIP() << "mounting a file system needs root";
    }
    const std::string top = volume.path().toStdString();
    // The same picture goes into both Trash layouts at the top of the volume and into an ordinary
    // folder.
    for (const std::string& folder : {top + "/.Trash-1000/files", top + "/.Trash/1000/files", top + "/kept"}) {
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(imageset::write(folder + "/b.png", image_));
    }
    // The volume's .Trash-1000 folder, listed directly, must still not be entered.
    setup.folders = {root_ + "/pictures", top, top + "/.Trash-1000"};
    std::set<std::string> found;
    for (const auto& [source, members] : runSearch(setup).groups) {
        found.insert(members.begin(), members.end());
    }
    // Only the picture outside any Trash and the one in "kept" are found.
    EXPECT_EQ(found, (std::set<std::string>{root_ + "/pictures/a.png", top + "/kept/b.png"}));
}
