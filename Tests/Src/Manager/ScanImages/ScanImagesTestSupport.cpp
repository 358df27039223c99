/*
 * Stands in for the duplicate-image library with a table of scripted functions, and records what a
 * scan manager reports back. scriptedFind saves each call's paths, options and white list into a
 * static list, then runs the test's script, if one is set, with the library's two callbacks.
 * sendProgress and sendFound build the JSON those callbacks carry. RecordingDelegate turns each
 * report into a text event or a progress value under one mutex, because reports arrive on the
 * engine's thread. reset clears the script, the calls and the stop count between tests.
 */
#include "ScanImagesTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QCryptographicHash>
#include <QJsonObject>

#include <sys/stat.h>

// These three are statics shared by every test, so anything left from one run stays until reset is
// called.
std::function<int(FoundDupCallback, ProgressCallback)> ScriptedLibrary::script;
std::vector<ScriptedLibrary::Call> ScriptedLibrary::calls;
std::atomic<int> ScriptedLibrary::stops{0};

namespace {

int scriptedInit(const char*, const char*)
{
    return kOk;
}

int scriptedFind(const char* const* paths, int32_t count, const FindOptions* options, FoundDupCallback found,
                 ProgressCallback progress)
{
    ScriptedLibrary::Call call;
    for (int32_t i = 0; i < count; ++i) {
        call.paths.append(QString::fromUtf8(paths[i]));
    }
    // The options are copied by value, and the white-list strings are copied into QStrings, so the
    // record does not depend on the caller's buffers after the call returns.
    call.options = *options;
    for (int32_t i = 0; i < options->whiteListCount; ++i) {
        call.whiteList.append(QString::fromUtf8(options->whiteList[i]));
    }
    call.extensionCount = options->extensionCount;
    ScriptedLibrary::calls.push_back(call);
    // With no script set, the find succeeds at once and reports nothing.
    return ScriptedLibrary::script ? ScriptedLibrary::script(found, progress) : kOk;
}

int scriptedStop(int32_t)
{
    // The counter is atomic because stop can be called while a find is running on another thread.
    ++ScriptedLibrary::stops;
    return kOk;
}

}  // namespace

SimagexFunctions ScriptedLibrary::functions()
{
    SimagexFunctions f;
    f.initImageDuplicate = &scriptedInit;
    f.findDuplicates = &scriptedFind;
    f.stopFindDuplicates = &scriptedStop;
    return f;
}

void ScriptedLibrary::reset()
{
    script = nullptr;
    calls.clear();
    stops = 0;
}

void sendProgress(ProgressCallback progress, int type, double ratio, qint64 total, const QString& path)
{
    QJsonObject extra{{"current_deal_img_path", path}};
    // For example, ratio 0.5, total 10 and path "/a" give
    // {"ratio":0.5,"total":10,"extra_info":{"current_deal_img_path":"/a"}}. The length passed is
    // the byte size without the terminator.
    const QByteArray json = QJsonDocument(QJsonObject{{"ratio", ratio}, {"total", total}, {"extra_info", extra}}).toJson();
    progress(type, JsonData{json.constData(), uint32_t(json.size())});
}

QJsonObject identityOf(const QString& path)
{
    struct stat st {};
    // lstat describes a symlink itself rather than its target. A missing path gives an empty
    // object, which sendFound then leaves out.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return {};
    }
    // Seconds and nanoseconds are combined into one count, so 2 s and 5 ns give "2000000005". The
    // numbers are kept as text because JSON numbers are doubles and would lose 64-bit precision.
    const auto ns = [](const struct timespec& t) { return QString::number(qint64(t.tv_sec) * 1000000000 + t.tv_nsec); };
    QJsonObject identity{{"device", QString::number(st.st_dev)}, {"inode", QString::number(st.st_ino)},
                         {"size", QString::number(st.st_size)},  {"mtime_ns", ns(st.st_mtim)},
                         {"ctime_ns", ns(st.st_ctim)}};
    // And the digest of the bytes it compared, read here and now.
    QFile file(path);
    // If the file cannot be opened, the identity keeps its stat fields but has no md5.
    if (file.open(QIODevice::ReadOnly)) {
        identity.insert("md5", QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex()));
    }
    return identity;
}

void sendFound(FoundDupCallback found, const QString& source, const QStringList& members)
{
    QJsonArray infos;
    for (const QString& m : members) {
        // As the library does: what the file is as it is read, here and now.
        QJsonObject info{{"path", m}, {"similarity", 90.0}};
        if (const QJsonObject identity = identityOf(m); !identity.isEmpty()) {
            info.insert("identity", identity);
        }
        infos.append(info);
    }
    // Every member is reported under one source entry, each with a similarity of 90.
    const QByteArray json = QJsonDocument(QJsonArray{QJsonObject{{"path", source}, {"similar_img_infos", infos}}}).toJson();
    found(JsonData{json.constData(), uint32_t(json.size())});
}

// Each event is appended under the delegate's mutex. The do-while(0) makes the macro a single
// statement, and the lock is released when the block ends.
#define RECORD(text)                               \
    do {                                           \
        std::lock_guard<std::mutex> lock(mutex_); \
        events_.append(text);                      \
    } while (0)

void RecordingDelegate::scanImageManagerDidStart(ScanImagesManager*) { RECORD("start"); }
void RecordingDelegate::scanImagesManagerProgressDidChanged(ScanImagesManager*, double ratio, qint64 total, const QString& path)
{
    RECORD(QStringLiteral("progress %1 %2 %3").arg(ratio).arg(total).arg(path));
    // The hook runs after the lock has been released, so it can read events() without deadlocking.
    if (onScanProgress) {
        onScanProgress(ratio);
    }
}
void RecordingDelegate::scanImagesManagerScanData(ScanImagesManager*, const ScanImagesGroupList& groups)
{
    RECORD(QStringLiteral("data %1").arg(groups.size()));
}
void RecordingDelegate::scanImagesManagerScanDidFinished(ScanImagesManager*, int state) { RECORD(QStringLiteral("finished %1").arg(state)); }
void RecordingDelegate::scanImagesManagerScanDidStop(ScanImagesManager*, int state) { RECORD(QStringLiteral("stopped %1").arg(state)); }
void RecordingDelegate::removeManagerDidStart(ScanImagesManager*) { RECORD("removeStart"); }
void RecordingDelegate::removeManagerProgressDidChange(ScanImagesManager*, double progress)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        progress_.push_back(progress);
    }
    if (onRemoveProgress) {
        onRemoveProgress(progress);
    }
}
void RecordingDelegate::removeManagerDidStop(ScanImagesManager*) { RECORD("removeStop"); }
void RecordingDelegate::removeMangerDidFinish(ScanImagesManager*) { RECORD("removeFinish"); }

QStringList RecordingDelegate::events() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy with a buffer of its own: a shared one would still be read by
    // the caller while the engine's thread appends to the recorded list.
    return {events_.begin(), events_.end()};
}

std::vector<double> RecordingDelegate::progress() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy taken under the lock, so the caller never reads the list while it is being
    // appended to.
    return progress_;
}
