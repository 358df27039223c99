// Speed and honesty of the similar-image search against findimagedupes.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>

#include <sys/wait.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include "HostilePictures.h"
#include "ImageSet.h"
#include "Simagex.h"

namespace fs = std::filesystem;
using Pair = std::pair<std::string, std::string>;

namespace {

// Guards gGroups and gGroupOf: found() takes it while adding matches, and main takes it while
// emptying both before each run.
std::mutex gMutex;
// One list per source picture, in the order the sources first appear. Each list holds the "path"
// values read from that source's "similar_img_infos". The source's own path is only the key in
// gGroupOf and is not stored in the list.
std::vector<std::vector<std::string>> gGroups;
// Index into gGroups for each source path, so that later entries for the same source extend the
// group they already have instead of starting a new one.
std::map<std::string, size_t> gGroupOf;

// The file name up to its first '_': "img12_variant.jpg" gives "img12". A name with no '_' is
// returned whole, since substr(0, npos) takes everything. score() counts a pair as false only when
// the two names give different bases.
std::string base(const std::string& path)
{
    const std::string name = fs::path(path).filename().string();
    return name.substr(0, name.find('_'));
}

// Receives a JSON array of sources from the library. Each source object has a "path" and a
// "similar_img_infos" array of objects that carry their own "path".
void found(JsonData data)
{
    // A payload that does not parse gives an empty document, whose array() is empty, so nothing is
    // added.
    const auto doc = QJsonDocument::fromJson(QByteArray(data.data, int(data.length)));
    std::lock_guard<std::mutex> lock(gMutex);
    for (const auto& e : doc.array()) {
        const std::string source = e.toObject().value("path").toString().toStdString();
        // A source not seen before gets the next free index and an empty group.
        if (!gGroupOf.count(source)) {
            gGroupOf[source] = gGroups.size();
            gGroups.emplace_back();
        }
        for (const auto& m : e.toObject().value("similar_img_infos").toArray()) {
            gGroups[gGroupOf[source]].push_back(m.toObject().value("path").toString().toStdString());
        }
    }
}

// Progress reports are ignored; only the time to the end is measured.
void progress(ProgressType, JsonData) {}

// Every unordered pair inside each group, compared by file name alone so that the folder does not
// matter. Each pair is stored smaller-first, the same form main uses for `known`. A group of 4
// names gives 4·3/2 = 6 pairs, and the set merges a pair found in two groups.
std::set<Pair> pairsOf(const std::vector<std::vector<std::string>>& groups)
{
    std::set<Pair> pairs;
    for (const auto& g : groups) {
        for (size_t i = 0; i < g.size(); ++i) {
            for (size_t k = i + 1; k < g.size(); ++k) {
                const auto a = fs::path(g[i]).filename().string();
                const auto b = fs::path(g[k]).filename().string();
                pairs.insert(a < b ? Pair{a, b} : Pair{b, a});
            }
        }
    }
    return pairs;
}

// A hit is a found pair that is also known. A false pair is a found pair that is not known and
// whose two names have different bases. Found pairs that share a base but are not known fall into
// neither count. Throughput is images / seconds, so 3000 images in 6.0 s prints 500.0.
void score(const char* who, const std::set<Pair>& pairs, const std::set<Pair>& known, size_t images, double seconds)
{
    size_t hits = 0;
    size_t falsePairs = 0;
    for (const auto& p : pairs) {
        if (known.count(p)) {
            ++hits;
        } else if (base(p.first) != base(p.second)) {
            ++falsePairs;
        }
    }
    std::printf("%-15s %8.2f s %9.1f images/s  known pairs found %zu of %zu  false pairs %zu\n", who, seconds,
                images / seconds, hits, known.size(), falsePairs);
    if (std::getenv("BENCH_DETAIL")) {
        // Kinds cycle photo, shapes, texture, noise, gradient with the image number.
        const auto kind = [](const std::string& name) { return std::atoi(name.c_str() + 3) % 5; };
        // The key is a kind number from 0 to 4. A map entry is made even for pairs that were
        // found, because the += adds 0 for them, so every kind with a known pair gets a line.
        std::map<int, int> missed, wrong;
        for (const auto& p : known) {
            missed[kind(p.first)] += pairs.count(p) ? 0 : 1;
        }
        for (const auto& p : pairs) {
            if (!known.count(p) && base(p.first) != base(p.second)) {
                // The two kinds are packed into one key: kinds 2 and 4 give 24. Because kinds stay
                // below 5, the /10 and %10 below unpack it again.
                wrong[kind(p.first) * 10 + kind(p.second)] += 1;
            }
        }
        for (const auto& [k, n] : missed) {
            std::printf("  missed, kind %d: %d\n", k, n);
        }
        for (const auto& [k, n] : wrong) {
            std::printf("  false, kinds %d/%d: %d\n", k / 10, k % 10, n);
        }
    }
}

// The resident peak of this process so far, in MiB.
long peakMiB()
{
    // Read afresh on each call. The field holds the high-water mark of resident memory in kB.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // The number starts after the 6-character "VmHWM:" label, and atol skips the blanks
            // before it. Dividing by 1024 truncates: 2047 kB prints as 1 MiB.
            return std::atol(line.c_str() + 6) / 1024;
        }
    }
    return -1;
}

// This process and every process below it: the decoding workers count with
// the program.
std::vector<pid_t> family()
{
    // The walk below stops when it reaches this pid, so the process itself is in the result.
    const pid_t self = ::getpid();
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only all-digit entries of /proc are processes; names such as "self" or "meminfo" are
        // skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // The command name inside the parentheses may itself hold blanks or ')'. Searching from
        // the last ')' therefore finds the state and parent fields reliably. A process that exits
        // before being read gives an empty line, has no ')', and is left out.
        const size_t close = text.rfind(')');
        char state = 0;
        int parent = 0;
        if (close != std::string::npos && std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2) {
            parents[pid_t(std::atoi(name.c_str()))] = pid_t(parent);
        }
    }
    std::vector<pid_t> out;
    // Each pid climbs through its ancestors until it meets this process or drops to pid 1 or 0. A
    // parent missing from the map ends the climb at 0. For example, worker 4301 with parent 4200
    // (this process) is kept, while a process whose parent is 1 is not.
    for (const auto& [pid, parent] : parents) {
        pid_t up = pid;
        while (up > 1 && up != self) {
            const auto found = parents.find(up);
            up = found == parents.end() ? 0 : found->second;
        }
        if (up == self) {
            out.push_back(pid);
        }
    }
    return out;
}

// The proportional resident size (shared pages split among the processes
// that map them) of those processes, in KiB.
long pssKiB(const std::vector<pid_t>& pids)
{
    // Pss values from smaps_rollup are in kB. A process that has gone, or whose file cannot be
    // read, adds nothing.
    long total = 0;
    for (const pid_t pid : pids) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line)) {
            if (line.rfind("Pss:", 0) == 0) {
                total += std::atol(line.c_str() + 4);
                break;
            }
        }
    }
    return total;
}

// The largest pssKiB() of the process and its workers while it lives:
// looked at every 50 ms, the workers found anew every half second.
class TreePeak {
public:
    // The thread starts inside the initialiser list. That works because done_ and peak_ are
    // declared before thread_ and are therefore already set up when the thread first reads them.
    TreePeak()
        : thread_([this] {
            // The list of workers is fixed between refreshes, so a worker that starts within the
            // half second is only counted after the next refresh at tick 10, 20 and so on. A
            // worker that has already exited adds 0.
            std::vector<pid_t> pids = family();
            for (int tick = 1; !done_.load(); ++tick) {
                // Loading and then storing is not one atomic maximum. It still holds because only
                // this thread ever writes peak_.
                peak_.store(std::max(peak_.load(), pssKiB(pids)));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (tick % 10 == 0) {
                    pids = family();
                }
            }
        })
    {
    }
    // Joins the thread before the atomics it reads are destroyed.
    ~TreePeak() { stop(); }
    long stop()
    {
        // exchange makes stop() callable more than once: only the first call joins, and later
        // calls just return the peak. The join can wait out up to one 50 ms sleep. The result is
        // in MiB, truncated from KiB.
        if (!done_.exchange(true)) {
            thread_.join();
        }
        return peak_.load() / 1024;
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<long> peak_{0};
    std::thread thread_;
};

// One number for the groups found, so two builds can be told to agree.
size_t digest(const std::set<Pair>& pairs)
{
    // The set iterates in sorted order, so the same pairs always mix in the same order. Two builds
    // therefore print equal digests when they found equal pairs, provided std::hash is the same in
    // both.
    size_t hash = 0;
    for (const auto& [a, b] : pairs) {
        hash = hash * 1000003 ^ std::hash<std::string>()(a + '|' + b);
    }
    return hash;
}

// Folders of pictures that take decoders' memory: hostile (headers that
// declare gigapixels, beside a good pair and an exact copy of the PNG) and
// panoramas (eight 9000 x 9000 PNGs, two of them alike).
void makeFolder(const std::string& kind, const std::string& folder)
{
    // Any kind other than the three named below falls through to the panoramas.
    fs::create_directories(folder);
    if (kind == "hostile") {
        // The two "good" files form the one pair each folder is expected to report. The other
        // files here are made only for the memory they cost the decoders.
        const cv::Mat good = imageset::makeBase(imageset::Kind::photo, 1, {1280, 960});
        imageset::write(folder + "/good.png", good);
        imageset::write(folder + "/good copy.jpg", good, 85);
        hostile::writePngBomb(folder + "/bomb.png", 32768, 32767);
        // A byte-for-byte copy, so the two files form an exact pair whatever their decoders do.
        fs::copy_file(folder + "/bomb.png", folder + "/bomb copy.png", fs::copy_options::overwrite_existing);
        hostile::writeTiffDeclared(folder + "/declared.tif", 32768, 32767);
        hostile::writeHdrDeclared(folder + "/huge.hdr", 16384, 16384);
        return;
    }
    if (kind == "liars") {
        // Headers that a hand-written reader takes for 100 x 100 while the
        // decoder reads gigapixels, a copy whose frame follows 5,000 empty
        // comments, and a progressive JPEG followed by 30,000 empty scans.
        const cv::Mat good = imageset::makeBase(imageset::Kind::photo, 1, {1280, 960});
        // The same good pair as in "hostile"; the other files in this folder are built from the
        // bytes of its JPEG.
        imageset::write(folder + "/good.png", good);
        imageset::write(folder + "/good copy.jpg", good, 85);
        // Reads back the quality-85 file just written, so every altered JPEG starts from the same
        // encoded bytes.
        const std::string jpeg = hostile::readBytes(folder + "/good copy.jpg");
        hostile::writeBytes(folder + "/comments.jpg", hostile::withEmptyComments(jpeg, 5000));
        hostile::writeBytes(folder + "/junk.jpg", hostile::withFakeFrame(hostile::declaring(jpeg, 24000, 24000), 100, 100));
        hostile::writeTiffSizedTwice(folder + "/twice.tif", 24000, 24000, 100, 100, false);
        hostile::writeHdrLongLine(folder + "/long.hdr", 12000, 12000, 100, 100, false);
        // The progressive encoding is only a stage on the way to endless.jpg and is removed
        // afterwards, so it never becomes a third copy of the good pair.
        cv::imwrite(folder + "/progressive.jpg", good, {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
        hostile::writeBytes(folder + "/endless.jpg",
                            hostile::withEmptyScans(hostile::readBytes(folder + "/progressive.jpg"), 30000));
        fs::remove(folder + "/progressive.jpg");
        return;
    }
    if (kind == "table") {
        // The pictures whose decoders spend memory and time on what no
        // count of pixels sees, each as the issue that found them made it.
        const cv::Mat good = imageset::makeBase(imageset::Kind::photo, 1, {1280, 960});
        // The same good pair again, beside pictures made from texture seeds 2 to 6 so that none of
        // them resembles it.
        imageset::write(folder + "/good.png", good);
        imageset::write(folder + "/good copy.jpg", good, 85);
        // Encodes in memory and returns the bytes as a string, which is the form the hostile::
        // helpers take and return.
        const auto encoded = [](const char* type, const cv::Mat& image, std::vector<int> flags = {}) {
            std::vector<uchar> bytes;
            cv::imencode(type, image, bytes, flags);
            return std::string(bytes.begin(), bytes.end());
        };
        const auto other = [](unsigned seed, cv::Size size) {
            return imageset::makeBase(imageset::Kind::texture, seed, size);
        };
        // Each file name carries the count that sets its cost, for example 100 or 999 text chunks,
        // or 100,000 empty EXIF segments.
        const std::string png = encoded(".png", other(2, {640, 480}));
        hostile::writeBytes(folder + "/ztxt100.png", hostile::withTextBombs(png, 100, 7900000));
        hostile::writeBytes(folder + "/ztxt999.png", hostile::withTextBombs(png, 999, 7900000));
        const std::string jpeg = encoded(".jpg", other(3, {640, 480}));
        hostile::writeBytes(folder + "/app1 100000.jpg", hostile::withEmptyExifSegments(jpeg, 100000));
        hostile::writeBytes(folder + "/com 100000.jpg", hostile::withEmptyComments(jpeg, 100000));
        hostile::writeBytes(folder + "/app1 8000000.jpg", hostile::withEmptyExifSegments(jpeg, 8000000));
        hostile::writeBytes(folder + "/com 256MB.jpg", hostile::withComments(encoded(".jpg", other(4, {640, 480})), 4096, 65533));
        cv::Mat grey;
        // A 1920 × 1920 grey progressive JPEG is declared as 15360 × 15360 and followed by 499
        // empty scans.
        cv::cvtColor(other(5, {1920, 1920}), grey, cv::COLOR_BGR2GRAY);
        hostile::writeBytes(folder + "/progressive 15360.jpg",
                            hostile::withEmptyScans(hostile::declaring(encoded(".jpg", grey, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}),
                                                                       15360, 15360),
                                                    499));
        hostile::writeTiffOneHugeTile(folder + "/tile 18912.tif", 16, 16, 18912, 1 << 20);
        cv::Mat tile;
        // The JPEG tiles of the TIFF come from one grey 256 × 256 progressive picture followed by
        // 90 empty scans.
        cv::cvtColor(other(6, {256, 256}), tile, cv::COLOR_BGR2GRAY);
        hostile::writeTiffOfJpegTiles(folder + "/progressive tiles 11520.tif", 11520, 256,
                                      hostile::withEmptyScans(encoded(".jpg", tile, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}), 90));
        hostile::writeBmpRle8(folder + "/rle8 11000.bmp", 11000, 11000);
        return;
    }
    // Files already present are kept, so a second run costs nothing. Seeds are i + 1 except that i
    // = 7 takes 1, the same seed as i = 0. This makes panorama0 and panorama7 the alike pair.
    for (unsigned i = 0; i < 8; ++i) {
        const std::string path = folder + "/panorama" + std::to_string(i) + ".png";
        if (!fs::exists(path)) {
            imageset::write(path, imageset::makeBase(imageset::Kind::gradient, i == 7 ? 1 : i + 1, {9000, 9000}));
        }
    }
}

// A search of every picture the program looks for under `folder`: its time,
// the groups and the process's resident peak.
int peakRun(const std::string& folder)
{
    // Every extension is passed because the made folders mix PNG, JPEG, TIFF, HDR and BMP.
    const char* ext[] = {".jpg", ".jpeg", ".png", ".bmp", ".dib", ".jp2", ".jpe", ".pbm", ".pgm",
                         ".pic", ".pnm", ".ppm", ".exr", ".hdr", ".ras", ".tif", ".tiff", ".webp"};
    FindOptions options{};
    options.threshold = 85;
    options.extensions = ext;
    options.extensionCount = int32_t(std::size(ext));
    const char* paths[] = {folder.c_str()};
    // Taken before the sampler starts, so the search's own share of the peak can be read against
    // it.
    const long before = peakMiB();
    TreePeak tree;
    const auto t0 = std::chrono::steady_clock::now();
    // Timed as one call; the groups arrive through found() while it runs.
    FindDuplicates(paths, 1, &options, found, progress);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Stopped straight after the call, so the sampling after the search does not raise the peak.
    const long treePeak = tree.stop();
    // peakMiB() here is this process's peak over its whole life. The workers' proportional peak is
    // printed beside it.
    std::printf("%s: %.2f s, resident peak %ld MiB (%ld MiB before the search), with its workers %ld MiB, %zu groups:",
                folder.c_str(), seconds, peakMiB(), before, treePeak, gGroups.size());
    for (const auto& group : gGroups) {
        std::printf(" {");
        for (const auto& path : group) {
            std::printf(" %s", fs::path(path).filename().c_str());
        }
        std::printf(" }");
    }
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // "--make <kind> <folder>" builds one of the test folders and exits.
    if (argc == 4 && std::string(argv[1]) == "--make") {
        makeFolder(argv[2], fs::absolute(argv[3]).string());
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--peak") {
        // The parent of the searched folder is passed where main passes its logs folder.
        InitImageDuplicate(fs::absolute(argv[2]).parent_path().string().c_str(), "");
        return peakRun(fs::absolute(argv[2]).string());
    }
    // Fewer than four values after the program name prints the usage and exits with status 2.
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s <folder> <count> <width> <height> [--no-peer] [--runs N]\n"
                     "       %s --make hostile|liars|panoramas|table <folder>\n"
                     "       %s --peak <folder>\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    const std::string folder = fs::absolute(argv[1]).string();
    // atoi gives 0 for text that is not a number, and a count of 0 makes no images.
    const int count = std::atoi(argv[2]);
    const cv::Size size(std::atoi(argv[3]), std::atoi(argv[4]));
    bool peer = true;
    int runs = 1;
    // Options are read from the fifth argument on, and unknown ones are ignored. A "--runs" with
    // no value after it is ignored too, and any value below 1 becomes 1.
    for (int i = 5; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-peer") {
            peer = false;
        } else if (std::string(argv[i]) == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        }
    }
    fs::create_directories(folder);

    // img<N>_base.jpg for two thirds, img<N>_<variant>.jpg copies for the rest.
    const int bases = count - count / 3;
    // Filled only from the naming rule below, not from the files, so a reused folder is scored the
    // same way.
    std::set<Pair> known;
    const imageset::Kind kinds[] = {imageset::Kind::photo, imageset::Kind::shapes, imageset::Kind::texture,
                                    imageset::Kind::noise, imageset::Kind::gradient};
    // Counts only the images written in this run. Files already present are skipped and not
    // counted.
    std::atomic<int> made{0};
    std::vector<std::thread> makers;
    std::atomic<int> next{0};
    const auto make = [&] {
        // fetch_add gives each index to exactly one thread. A thread stops once the index it gets
        // reaches `bases`. For count 300, bases = 200 and variants are made for i < 100, which
        // gives 300 files.
        for (int i; (i = next.fetch_add(1)) < bases;) {
            const std::string stem = folder + "/img" + std::to_string(i);
            const bool variant = i < count / 3;
            // A base that already has its files (and its variant where one is due) is skipped.
            // This lets the folder be reused between runs.
            if (fs::exists(stem + "_base.jpg") && (!variant || fs::exists(stem + "_variant.jpg"))) {
                continue;
            }
            // The kind cycles with i % 5, which is what kind() in score() reads back from the
            // name.
            const cv::Mat image = imageset::makeBase(kinds[i % 5], unsigned(i + 1000), size);
            imageset::write(stem + "_base.jpg", image, 90);
            if (variant) {
                // The three variants alternate by i % 3: half size at quality 85, the same picture
                // at quality 40, and 10 % brighter at quality 90.
                switch (i % 3) {
                case 0: imageset::write(stem + "_variant.jpg", imageset::resized(image, 0.5), 85); break;
                case 1: imageset::write(stem + "_variant.jpg", image, 40); break;
                default: imageset::write(stem + "_variant.jpg", imageset::brightened(image, 1.1), 90); break;
                }
            }
            ++made;
        }
    };
    // One maker per hardware thread. A reported count of 0 still gives one maker.
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
        makers.emplace_back(make);
    }
    for (auto& t : makers) {
        t.join();
    }
    // Each base with a variant gives one known pair, stored smaller-first like pairsOf() stores
    // its pairs.
    for (int i = 0; i < count / 3; ++i) {
        const std::string a = "img" + std::to_string(i) + "_base.jpg";
        const std::string b = "img" + std::to_string(i) + "_variant.jpg";
        known.insert(a < b ? Pair{a, b} : Pair{b, a});
    }
    std::printf("%d images of %dx%d in %s (%d made now), %zu known similar pairs, %u cores\n", count, size.width,
                size.height, folder.c_str(), made.load(), known.size(), std::thread::hardware_concurrency());

    // The generated folder holds only .jpg files.
    const char* ext[] = {".jpg"};
    FindOptions options{};
    options.threshold = 85;
    options.extensions = ext;
    options.extensionCount = 1;
    const char* paths[] = {folder.c_str()};
    // As the program does: the library is set up when its screen opens,
    // the search follows. With --runs N the search runs N times in the
    // process (the first starts the decoders' processes, the others find
    // them running).
    const fs::path logs = fs::path(folder).parent_path() / "logs";
    // The logs folder sits beside the image folder, not inside it, so it is never searched.
    fs::create_directories(logs);
    InitImageDuplicate(logs.string().c_str(), "");
    double ours = 0;
    for (int run = 0; run < runs; ++run) {
        {
            // The groups of the previous run are emptied under the same lock that found() takes.
            std::lock_guard<std::mutex> lock(gMutex);
            gGroups.clear();
            gGroupOf.clear();
        }
        TreePeak tree;
        const auto t0 = std::chrono::steady_clock::now();
        FindDuplicates(paths, 1, &options, found, progress);
        ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const long treePeak = tree.stop();
        // `ours` keeps the time of the last run, and that time is the one used for the speed ratio
        // below.
        score("Simagex", pairsOf(gGroups), known, size_t(count), ours);
        std::printf("resident peak %ld MiB, with the decoders' processes (proportional) %ld MiB, groups digest %zx\n",
                    peakMiB(), treePeak, digest(pairsOf(gGroups)));
    }

    // With --no-peer the program ends after its own runs, with status 0.
    if (!peer) {
        return 0;
    }
    // A peer that did not run gets no figures: an empty answer would read
    // as "found nothing, fast".
    if (std::system("command -v findimagedupes >/dev/null 2>&1") != 0) {
        // Exit status 1 marks that the comparison was not made.
        std::printf("findimagedupes: not installed (bash scripts/install-deps.sh --bench), no figures; "
                    "--no-peer times Simagex alone\n");
        return 1;
    }
    // findimagedupes prints one group per line; names have no blanks here.
    const std::string command = "findimagedupes -q -t 90% -R '" + folder + "' 2>/dev/null";
    // The peer's time covers its whole run, from popen through the pclose below.
    const auto t1 = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::vector<std::string>> theirs;
    char line[1 << 16];
    // If popen fails the pointer is null and no line is read. The status check below then reports
    // that the peer did not run.
    while (pipe && std::fgets(line, sizeof line, pipe)) {
        std::vector<std::string> group;
        std::string word;
        // Splits on blanks and newlines, dropping empty words, so a run of blanks does not make
        // empty names.
        for (const char* c = line; *c; ++c) {
            if (*c == ' ' || *c == '\n') {
                if (!word.empty()) {
                    group.push_back(word);
                }
                word.clear();
            } else {
                word.push_back(*c);
            }
        }
        theirs.push_back(group);
    }
    // pclose waits for the peer to exit and returns its wait status, or -1 when there was no pipe.
    const int status = pipe ? pclose(pipe) : -1;
    const double peerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    // Anything other than a normal exit with status 0 prints no figures, since partial groups
    // would misstate the peer.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("findimagedupes: did not run to its end (status %d), no figures\n",
                    status == -1 || !WIFEXITED(status) ? -1 : WEXITSTATUS(status));
        return 1;
    }
    score("findimagedupes", pairsOf(theirs), known, size_t(count), peerSeconds);
    // Above 1 means Simagex was faster: a peer time of 30 s against 6 s prints 5.0.
    std::printf("speed ratio Simagex / findimagedupes: %.1f\n", peerSeconds / ours);
    return 0;
}
