/*
 * Runs one duplicate search through FindDuplicates and turns the JSON that its callbacks pass into
 * a SearchRecord. run() points the shared gRecord and gOnProgress at the current call under gMutex
 * before the search and clears them after it, so the callbacks write into that call's record. The
 * slot holds one record at a time. runSearch builds the options from a SearchSetup, while
 * runSearchRaw passes a caller's byte buffer as the options.
 */
#include "SearchRecorder.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::mutex gMutex;
SearchRecord* gRecord = nullptr;
std::function<void(const SearchRecord::Progress&)> gOnProgress;

// Bytes of a reported path: U+DC80 ... U+DCFF stand for raw bytes.
std::string pathOf(const QJsonValue& value)
{
    std::string bytes;
    for (const QChar c : value.toString()) {
        // Example: U+DCE9 minus 0xDC00 gives the single raw byte 0xE9; any other character is
        // appended as UTF-8.
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) {
            bytes.push_back(char(c.unicode() - 0xDC00));
        } else {
            bytes += QString(c).toStdString();
        }
    }
    return bytes;
}

void onFound(JsonData data)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(data.data, int(data.length)));
    std::lock_guard<std::mutex> lock(gMutex);
    // A found report that is not a JSON array only sets the flag and adds no group.
    if (!doc.isArray()) {
        gRecord->badJson = true;
        return;
    }
    for (const QJsonValue& entry : doc.array()) {
        const std::string source = pathOf(entry.toObject().value("path"));
        for (const QJsonValue& member : entry.toObject().value("similar_img_infos").toArray()) {
            const std::string path = pathOf(member.toObject().value("path"));
            // A member goes both under its source and into reportedOrder, so a path reported twice
            // appears twice in each.
            gRecord->groups[source].push_back(path);
            gRecord->reportedOrder.push_back(path);
            const QJsonObject identity = member.toObject().value("identity").toObject();
            for (auto field = identity.begin(); field != identity.end(); ++field) {
                // A non-string identity value is stored as an empty string, since
                // QJsonValue::toString gives an empty string for it.
                gRecord->identities[path][field.key().toStdString()] = field.value().toString().toStdString();
            }
        }
    }
}

void onProgress(ProgressType type, JsonData data)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(data.data, int(data.length)));
    SearchRecord::Progress p{type, 0, 0, {}};
    std::function<void(const SearchRecord::Progress&)> hook;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // A non-object report is flagged but still recorded: doc.object() is then empty, giving
        // ratio 0, total 0 and an empty path.
        if (!doc.isObject()) {
            gRecord->badJson = true;
        }
        const QJsonObject o = doc.object();
        p.ratio = o.value("ratio").toDouble();
        p.total = o.value("total").toInteger();
        p.path = pathOf(o.value("extra_info").toObject().value("current_deal_img_path"));
        gRecord->progress.push_back(p);
        // Every type other than running counts as a final report, and only final reports are read
        // for unread files.
        if (type != kProgressRunning) {
            ++gRecord->finals;
            for (const QJsonValue& file : o.value("unread_files").toArray()) {
                const QJsonObject named = file.toObject();
                // Without "reason" the entry reads "error N", where N is 0 if "error" is absent.
                gRecord->unread[pathOf(named.value("path"))] = named.contains("reason")
                    ? named.value("reason").toString().toStdString()
                    : "error " + std::to_string(named.value("error").toInt());
            }
        }
        // The hook is copied under the lock and called after the lock is released, so it runs
        // without gMutex held.
        hook = gOnProgress;
    }
    if (hook) {
        hook(p);
    }
}

}  // namespace

const std::vector<std::string>& programExtensions()
{
    static const std::vector<std::string> list{".jpg", ".jpeg", ".png", ".bmp", ".dib", ".jp2", ".jpe", ".pbm", ".pgm",
                                               ".pic", ".pnm", ".ppm", ".exr", ".hdr", ".ras", ".tif", ".tiff", ".webp"};
    return list;
}

std::set<std::set<std::string>> SearchRecord::nameGroups() const
{
    std::set<std::set<std::string>> out;
    for (const auto& [source, members] : groups) {
        std::set<std::string> names;
        for (const auto& m : members) {
            // For a path with no '/', rfind gives npos, and npos + 1 wraps to 0, so the whole path
            // is kept.
            names.insert(m.substr(m.rfind('/') + 1));
        }
        out.insert(names);
    }
    return out;
}

namespace {

std::vector<const char*> pointers(const std::vector<std::string>& texts)
{
    std::vector<const char*> out;
    for (const auto& t : texts) {
        // These pointers borrow from texts and stay valid only while texts lives unchanged.
        out.push_back(t.c_str());
    }
    return out;
}

SearchRecord run(const SearchSetup& setup, const FindOptions* options)
{
    SearchRecord record;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gRecord = &record;
        gOnProgress = setup.onProgress;
    }
    std::vector<std::string> all = setup.folders;
    // White-list paths are passed as search paths as well as through the options.
    all.insert(all.end(), setup.whiteList.begin(), setup.whiteList.end());
    const auto paths = pointers(all);
    record.code = FindDuplicates(paths.data(), int32_t(paths.size()), options, onFound, onProgress);
    std::lock_guard<std::mutex> lock(gMutex);
    gRecord = nullptr;
    gOnProgress = nullptr;
    return record;
}

}  // namespace

SearchRecord runSearch(const SearchSetup& setup)
{
    const auto white = pointers(setup.whiteList);
    const auto& extTexts = setup.extensions.empty() ? programExtensions() : setup.extensions;
    const auto ext = pointers(extTexts);
    // Value-initialised, so every field not set below is zero.
    FindOptions options{};
    options.threshold = setup.threshold;
    options.maxFileSize = setup.maxSize;
    options.minFileSize = setup.minSize;
    options.whiteList = white.data();
    options.whiteListCount = int32_t(white.size());
    options.extensions = ext.data();
    options.extensionCount = int32_t(ext.size());
    options.skipHidden = setup.skipHidden ? 1 : 0;
    return run(setup, &options);
}

SearchRecord runSearchRaw(const SearchSetup& setup, const unsigned char* record)
{
    // The buffer is read as a FindOptions laid out in memory; setup supplies only the paths and
    // the progress hook.
    return run(setup, reinterpret_cast<const FindOptions*>(record));
}
