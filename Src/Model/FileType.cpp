/*
 * Sorts file names into video, audio, picture, document or other by extension, and adds up the
 * bytes stored under a folder. Four static lists hold the extensions of each kind.
 * fileTypeOfExtension lower-cases with Qt and asks each kind in turn. fileTypeOfName works on raw
 * bytes through a hash map built once from the same lists, and takes the Qt path only when the
 * extension holds a non-ASCII byte. fileTypeOfPath cuts out the last component and hands it on.
 * applicationSize opens the folder and walks it by descriptor, recursing into subfolders.
 */
#include "FileType.h"

#include <QFile>

#include <string>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/DeepPath.h"
#include "Foundation/ResourceValues.h"

const QStringList& VideoFormat::allRawValues()
{
    // Built on the first call and kept for the program's life; the same list object also feeds
    // KindTable, so a change here changes both lookups.
    static const QStringList values{
        "3g",  "3gp", "3gpp", "avi",  "divx", "dv",  "f4v", "flv", "m2ts", "m4v",  "mkv", "mod",
        "mov", "mp4", "mpe",  "mpeg", "mpeg4", "mpg", "mts", "nsv", "ogm",  "ogv",  "qt",  "tod",
        "ts",  "vob", "wmv",  "rm",   "rmvb", "ifo", "asx", "swf", "avs",  "bsf",
        // A WebM file is a video: counted with the others and played as one.
        "webm"};
    return values;
}

const QStringList& AudioFormat::allRawValues()
{
    static const QStringList values{"wma", "ses", "ram", "m4a", "m4b", "m4p",     "mid", "midi", "mp2",
                                    "mp3", "mso", "ogg", "cda", "all", "amr",     "ape", "asf",  "aif",
                                    "aiff", "au", "audiocd", "dm", "dss", "dvf", "wav", "flac", "aac"};
    return values;
}

const QStringList& PictureFormat::allRawValues()
{
    static const QStringList values{"aw",  "wmp", "tif", "tiff", "pict", "cdr",  "bmp", "gif", "jpeg",
                                    "jpg", "ofx", "pub", "ps",   "psd",  "qxd",  "png", "eps", "dwg",
                                    "dxf", "ico", "indd", "iges", "cr2", "3ds",  "pcx", "svg", "wmf",
                                    "met", "pgm", "ras", "svm",  "xbm",  "emf",  "pbm", "plt", "sda",
                                    "tga", "xpm", "pcd", "pct",  "ppm",  "sgf",  "raw"};
    return values;
}

const QStringList& DocumentFormat::allRawValues()
{
    static const QStringList values{"doc", "docx", "docm", "dotx", "rtf", "csv", "xls", "xlsx",
                                    "ppt", "pptx", "pptm", "potx", "pdf", "txt", "mdb", "wps"};
    return values;
}

// Uses Unicode-aware QString lower-casing, so non-ASCII extensions are matched here. The kinds are
// tried in the same order as KindTable's tables, so an extension listed under two kinds resolves
// the same way on both paths.
FileType fileTypeOfExtension(const QString& extension)
{
    const QString lower = extension.toLower();
    if (VideoFormat::init(lower)) {
        return FileType::video;
    }
    if (AudioFormat::init(lower)) {
        return FileType::audio;
    }
    if (PictureFormat::init(lower)) {
        return FileType::picture;
    }
    if (DocumentFormat::init(lower)) {
        return FileType::document;
    }
    return FileType::other;
}

// Finds the last dot by scanning backwards, then writes the extension's bytes to out in ASCII
// lower case, with no terminator. Returns the byte count, 0 when there is no usable extension, -1
// for a non-ASCII byte and -2 for an all-ASCII extension longer than capacity. Example:
// "Movie.MKV", length 9: the dot is at index 5, out gets "mkv", and the result is 3.
int asciiLowerExtension(const char* name, size_t length, char* out, int capacity)
{
    const char* end = name + length;
    const char* dot = nullptr;
    for (const char* p = end; p > name; --p) {
        if (p[-1] == '.') {
            dot = p - 1;
            break;
        }
    }
    // Gives 0 when there is no dot, when the dot is the first byte (".profile") and when nothing
    // follows it ("a.").
    if (!dot || dot == name || dot + 1 == end) {
        return 0;
    }
    const auto size = static_cast<int>(end - dot - 1);
    if (size > capacity) {
        // Too long for any table entry, unless a non-ASCII letter lower-cases
        // to something shorter: only plain ASCII is decided here.
        for (const char* p = dot + 1; p < end; ++p) {
            if (static_cast<unsigned char>(*p) >= 0x80) {
                return -1;
            }
        }
        return -2;
    }
    // A non-ASCII byte part-way through stops the copy with -1; the bytes already written are left
    // in out, and the caller ignores them.
    for (int i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(dot[1 + i]);
        if (c >= 0x80) {
            return -1;
        }
        out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    return size;
}

namespace {

// Every table entry with its kind, for lookups by ASCII bytes.
struct KindTable {
    // Keys are lower-case ASCII extensions.
    std::unordered_map<std::string, FileType> kinds;
    KindTable()
    {
        const std::pair<const QStringList*, FileType> tables[] = {
            {&VideoFormat::allRawValues(), FileType::video},
            {&AudioFormat::allRawValues(), FileType::audio},
            {&PictureFormat::allRawValues(), FileType::picture},
            {&DocumentFormat::allRawValues(), FileType::document},
        };
        for (const auto& [values, type] : tables) {
            for (const QString& value : *values) {
                kinds.emplace(value.toStdString(), type);  // the first table that has it wins
            }
        }
    }
};

}  // namespace

// The table is built once, on first use, by a thread-safe local static. An all-ASCII extension
// longer than the 16-byte buffer (-2) cannot match any entry and counts as other. A non-ASCII one
// (-1) is decoded with the system's file-name encoding and matched through fileTypeOfExtension.
// Example: "clip.WEBM" gives "webm", which is video; "a.tar.gz" gives "gz", which is other.
FileType fileTypeOfName(const char* name, size_t length)
{
    static const KindTable table;
    char lower[16];
    const int size = asciiLowerExtension(name, length, lower, static_cast<int>(sizeof lower));
    if (size == 0 || size == -2) {
        return FileType::other;
    }
    if (size < 0) {
        return fileTypeOfExtension(QFile::decodeName(FilePath::pathExtension(QByteArray(name, qsizetype(length)))));
    }
    const auto it = table.kinds.find(std::string(lower, size_t(size)));
    return it == table.kinds.end() ? FileType::other : it->second;
}

// Example: "/x/y/Song.MP3" has its last slash at index 4, so "Song.MP3" is looked up and gives
// audio. A path without a slash is taken whole. "/" alone has size 1, so it skips the
// trailing-slash branch and passes an empty name, which gives other.
FileType fileTypeOfPath(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const qsizetype start = slash < 0 ? 0 : slash + 1;
    if (start == path.size() && path.size() > 1) {
        // A trailing slash: the last component is the one before it.
        return fileTypeOfExtension(QFile::decodeName(FilePath::pathExtension(path)));
    }
    return fileTypeOfName(path.constData() + start, size_t(path.size() - start));
}

namespace {

// Sums below an open folder; takes ownership of `dirFd`.
int64_t sumFolder(int dirFd)
{
    // Ownership of dirFd passes to the DIR on success. On failure it is closed here, because the
    // caller gave it up.
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int64_t total = 0;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // Skips "." and ".."; following them would count the folder itself or its parent again.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
            continue;
        }
        struct stat st {};
        // Looks up each name relative to the open folder and does not follow links, so a link
        // counts its own size and never its target's.
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;  // unreadable items count nothing
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW and O_DIRECTORY keep the walk inside real subfolders. A subfolder that
            // cannot be opened adds 0. The recursion holds one descriptor per level of nesting,
            // and a folder's own st_size is never added.
            const int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                total += sumFolder(child);
            }
        } else {
            // Adds the apparent length (st_size), not the blocks allocated on disk.
            total += static_cast<int64_t>(st.st_size);
        }
    }
    // Also closes dirFd, which the DIR now owns.
    closedir(dir);
    return total;
}

}  // namespace

// The flags ask for a directory and no following of a final link, so a plain file, a link or a
// missing path gives 0, the same result as an empty folder.
int64_t applicationSize(const QByteArray& path)
{
    const int fd = DeepPath::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    return sumFolder(fd);
}
