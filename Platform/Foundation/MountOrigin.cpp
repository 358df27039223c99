#include "MountOrigin.h"

#include "ResourceValues.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QByteArray hostName()
{
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? QByteArray(name) : QByteArray();
}

// An IPv4 or IPv6 address, IPv4 in the form IPv6 maps it to.
using Address = std::array<unsigned char, 16>;

constexpr unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

Address mapped(const unsigned char (&v4)[4])
{
    Address a {};
    std::copy(std::begin(mappedPrefix), std::end(mappedPrefix), a.begin());
    std::copy(std::begin(v4), std::end(v4), a.begin() + 12);
    return a;
}

std::optional<Address> addressOf(const QByteArray& text)
{
    unsigned char v4[4] = {};
    if (::inet_pton(AF_INET, text.constData(), v4) == 1) {
        return mapped(v4);
    }
    Address v6 {};
    if (::inet_pton(AF_INET6, text.constData(), v6.data()) == 1) {
        return v6;
    }
    return std::nullopt;
}

// Whether a connection to `address` ends on this machine: the loopback
// range, the unspecified address (which the kernel takes for its own:
// 0.0.0.0, ::, and their mapped forms), or an address of one of its own
// interfaces.
bool reachesThisMachine(const Address& address)
{
    const bool v4 = std::equal(std::begin(mappedPrefix), std::end(mappedPrefix), address.begin());
    if (v4 && (address[12] == 127 || std::all_of(address.begin() + 12, address.end(), [](unsigned char b) { return b == 0; }))) {
        return true;
    }
    static constexpr Address loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (address == loopback || address == Address {}) {
        return true;
    }
    struct ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) {
        return false;
    }
    bool own = false;
    for (const struct ifaddrs* i = interfaces; i && !own; i = i->ifa_next) {
        if (!i->ifa_addr) {
            continue;
        }
        if (i->ifa_addr->sa_family == AF_INET) {
            unsigned char bytes[4] = {};
            std::memcpy(bytes, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, sizeof bytes);
            own = mapped(bytes) == address;
        } else if (i->ifa_addr->sa_family == AF_INET6) {
            Address bytes {};
            std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr, bytes.size());
            own = bytes == address;
        }
    }
    ::freeifaddrs(interfaces);
    return own;
}

QByteArray homeOf(const QByteArray& user)
{
    const struct passwd* entry = user.isEmpty() ? ::getpwuid(::geteuid()) : ::getpwnam(user.constData());
    return entry && entry->pw_dir ? QByteArray(entry->pw_dir) : QByteArray();
}

// A path on the far side of a login as `user`: relative ones start at the
// user's home folder.
QByteArray loginPath(const QByteArray& user, const QByteArray& path)
{
    if (path.startsWith('/')) {
        return path;
    }
    const QByteArray home = homeOf(user);
    if (home.isEmpty()) {
        return {};
    }
    return path.isEmpty() ? home : home + '/' + path;
}

// The sections of an rclone configuration file: name → key → value.
using RcloneConfig = QHash<QByteArray, QHash<QByteArray, QByteArray>>;

std::optional<RcloneConfig> readRcloneConfig(const QByteArray& configFile)
{
    QList<QByteArray> candidates;
    if (!configFile.isEmpty()) {
        candidates.append(configFile);
    } else if (const QByteArray given = qgetenv("RCLONE_CONFIG"); !given.isEmpty()) {
        candidates.append(given);
    } else {
        const QByteArray home = qgetenv("HOME");
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        candidates.append((config.isEmpty() ? home + "/.config" : config) + "/rclone/rclone.conf");
        candidates.append(home + "/.rclone.conf");
    }
    for (const QByteArray& candidate : candidates) {
        QFile file(QFile::decodeName(candidate));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        RcloneConfig config;
        QByteArray section;
        for (QByteArray line : file.readAll().split('\n')) {
            line = line.trimmed();
            if (line.startsWith('[') && line.endsWith(']')) {
                section = line.mid(1, line.size() - 2);
                config[section];
            } else if (const qsizetype equals = line.indexOf('='); equals > 0 && !section.isEmpty()) {
                config[section][line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
            }
        }
        return config;
    }
    return std::nullopt;
}

// An rclone remote as a mount names it: ":backend,key=value…:path",
// "name:path", "name,key=value:path" or a local path.
struct RcloneRemote {
    QByteArray name;  // empty for a backend given on the spot
    QHash<QByteArray, QByteArray> parameters;
    QByteArray path;
};

std::optional<RcloneRemote> parseRemote(const QByteArray& spec)
{
    RcloneRemote remote;
    if (spec.startsWith('/')) {
        remote.parameters["type"] = "local";
        remote.path = spec;
        return remote;
    }
    // The name and parameters end at the first ':' outside quotes.
    bool quoted = false;
    qsizetype end = -1;
    for (qsizetype i = spec.startsWith(':') ? 1 : 0; i < spec.size(); ++i) {
        if (spec[i] == '"' || spec[i] == '\'') {
            quoted = !quoted;
        } else if (spec[i] == ':' && !quoted) {
            end = i;
            break;
        }
    }
    if (end < 0) {
        return std::nullopt;
    }
    const QByteArray head = spec.mid(spec.startsWith(':') ? 1 : 0, end - (spec.startsWith(':') ? 1 : 0));
    remote.path = spec.mid(end + 1);
    const QList<QByteArray> parts = head.split(',');
    if (spec.startsWith(':')) {
        remote.parameters["type"] = parts.value(0);
    } else {
        remote.name = parts.value(0);
    }
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype equals = parts[i].indexOf('=');
        QByteArray value = equals < 0 ? QByteArray("true") : parts[i].mid(equals + 1);
        if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\'')) && value.back() == value.front()) {
            value = value.mid(1, value.size() - 2);
        }
        remote.parameters[parts[i].left(equals)] = value;
    }
    return remote;
}

MountOrigin unresolved()
{
    MountOrigin origin;
    origin.kind = MountOrigin::Kind::unresolved;
    return origin;
}

MountOrigin localFolder(const QByteArray& folder)
{
    MountOrigin origin;
    if (folder.isEmpty()) {
        return unresolved();
    }
    origin.kind = MountOrigin::Kind::local;
    origin.folders = {folder};
    origin.sameNames = true;
    return origin;
}

MountOrigin rcloneOrigin(const QByteArray& spec, std::optional<RcloneConfig>& config, const QByteArray& configFile,
                         int depth)
{
    const std::optional<RcloneRemote> remote = parseRemote(spec);
    if (!remote || depth > 8) {
        return unresolved();
    }
    QHash<QByteArray, QByteArray> parameters = remote->parameters;
    if (!remote->name.isEmpty()) {
        if (!config) {
            config = readRcloneConfig(configFile);
        }
        if (!config || !config->contains(remote->name)) {
            return unresolved();  // what it names cannot be known
        }
        QHash<QByteArray, QByteArray> configured = config->value(remote->name);
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
            configured[it.key()] = it.value();
        }
        parameters = configured;
    }
    const QByteArray type = parameters.value("type");
    if (type == "local") {
        return localFolder(remote->path);
    }
    if (type == "sftp") {
        if (!MountOrigin::isThisMachine(parameters.value("host"))) {
            return {};
        }
        return localFolder(loginPath(parameters.value("user"), remote->path));
    }
    if (type == "alias") {
        QByteArray target = parameters.value("remote");
        if (!remote->path.isEmpty()) {
            target += target.endsWith(':') || target.endsWith('/') ? remote->path : '/' + remote->path;
        }
        return rcloneOrigin(target, config, configFile, depth + 1);
    }
    // A remote stacked on another (crypt, union, chunker…) shows this
    // machine's files under other names, if it stacks on this machine.
    if (parameters.contains("remote") || parameters.contains("upstreams")) {
        const MountOrigin below = rcloneOrigin(parameters.value("remote"), config, configFile, depth + 1);
        return below.kind == MountOrigin::Kind::other && !parameters.contains("upstreams") ? below : unresolved();
    }
    return {};  // a cloud or another machine
}

QByteArray realPathOf(const QByteArray& path)
{
    char* real = ::realpath(path.constData(), nullptr);
    const QByteArray result = real ? QByteArray(real) : QByteArray();
    ::free(real);
    return result;
}

// The words of the command line of a daemon whose program name ends with
// `program` and that was given `mountPoint` (as the table spells it), and
// where in them that is; the word before it names what it mounts. A path
// given relative is taken from the daemon's own folder.
struct DaemonCommand {
    QList<QByteArray> words;
    qsizetype mountAt = 0;
    QByteArray pid;

    QByteArray realPath(const QByteArray& word) const
    {
        return realPathOf(word.startsWith('/') ? word : "/proc/" + pid + "/cwd/" + word);
    }
};

std::optional<DaemonCommand> daemonCommand(const QByteArray& mountPoint,
                                          const std::function<bool(const QByteArray& program)>& isDaemon)
{
    DIR* processes = ::opendir("/proc");
    if (!processes) {
        return std::nullopt;
    }
    std::optional<DaemonCommand> found;
    while (const struct dirent* entry = ::readdir(processes)) {
        if (found || entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(entry->d_name)));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        DaemonCommand command;
        command.words = file.readAll().split('\0');
        command.pid = QByteArray(entry->d_name);
        if (command.words.isEmpty() ||
            !isDaemon(command.words.front().mid(command.words.front().lastIndexOf('/') + 1))) {
            continue;
        }
        for (qsizetype i = 2; i < command.words.size(); ++i) {
            const QByteArray& word = command.words[i];
            if (!word.isEmpty() && !word.startsWith('-') && !command.words[i - 1].startsWith('-') &&
                command.realPath(word) == mountPoint) {
                command.mountAt = i;
                found = std::move(command);
                break;
            }
        }
    }
    ::closedir(processes);
    return found;
}

std::optional<DaemonCommand> daemonCommand(const QByteArray& program, const QByteArray& mountPoint)
{
    return daemonCommand(mountPoint, [&](const QByteArray& name) { return name.endsWith(program); });
}

// The remote an rclone daemon mounted at `mountPoint` was given, and the
// configuration file it reads, from its command line: the mount table
// shows a remote given on the spot by a made-up name only.
bool rcloneCommand(const QByteArray& mountPoint, QByteArray& remote, QByteArray& configFile)
{
    const std::optional<DaemonCommand> command = daemonCommand("rclone", mountPoint);
    if (!command || !command->words.contains("mount")) {
        return false;
    }
    const QList<QByteArray>& words = command->words;
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (words[i].startsWith("--config=")) {
            configFile = words[i].mid(9);
        } else if (words[i] == "--config" && i + 1 < words.size()) {
            configFile = words[i + 1];
        }
    }
    remote = words[command->mountAt - 1];
    return true;
}

}  // namespace

bool MountOrigin::isThisMachine(const QByteArray& given)
{
    QByteArray host = given;
    if (host.startsWith('[') && host.endsWith(']')) {
        host = host.mid(1, host.size() - 2);
    }
    if (host.isEmpty() || host.compare("localhost", Qt::CaseInsensitive) == 0 ||
        host.toLower().endsWith(".localhost")) {
        return true;
    }
    // A link-local address names its interface after a '%'.
    const qsizetype scope = host.indexOf('%');
    const QByteArray address = scope < 0 ? host : host.left(scope);
    if (const std::optional<Address> parsed = addressOf(address)) {
        return reachesThisMachine(*parsed);
    }
    const QByteArray own = hostName();
    return !own.isEmpty() && (host.compare(own, Qt::CaseInsensitive) == 0 ||
                              host.toLower().startsWith(own.toLower() + '.'));
}

MountOrigin MountOrigin::of(const MountEntry& entry)
{
    const QByteArray& type = entry.fileSystemType;
    const QByteArray& source = entry.source;
    if (type == "fuse.sshfs" || type == "nfs" || type == "nfs4") {
        // [user@]host:path, the host maybe in brackets ([::1])
        QByteArray user;
        QByteArray rest = source;
        const qsizetype at = source.indexOf('@');
        if (at >= 0 && (source.indexOf(':') < 0 || at < source.indexOf(':'))) {
            user = source.left(at);
            rest = source.mid(at + 1);
        }
        const qsizetype colon = rest.startsWith('[') ? rest.indexOf("]:") + 1 : rest.indexOf(':');
        if (colon <= 0) {
            return unresolved();
        }
        const QByteArray host = rest.left(colon);
        if (!isThisMachine(host)) {
            return {};
        }
        return localFolder(loginPath(user, rest.mid(colon + 1)));
    }
    if (type == "fuse.rclone") {
        QByteArray remote = source;
        QByteArray configFile;
        if (!rcloneCommand(entry.mountPoint, remote, configFile)) {
            remote = source;
        }
        std::optional<RcloneConfig> config;
        return rcloneOrigin(remote, config, configFile, 0);
    }
    if (type == "cifs" || type == "smb3") {
        const QByteArray host = source.mid(2).split('/').value(0);
        return source.startsWith("//") && isThisMachine(host) ? unresolved() : MountOrigin();
    }
    if (type == "fuse.bindfs" && !source.startsWith('/')) {
        // A folder whose path has characters the table cannot hold (a
        // space) leaves bindfs named "bindfs": its command line tells.
        const std::optional<DaemonCommand> command = daemonCommand("bindfs", entry.mountPoint);
        const QByteArray folder = command ? command->realPath(command->words[command->mountAt - 1]) : QByteArray();
        struct stat st {};
        if (folder.isEmpty() || ::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return unresolved();
        }
        MountOrigin origin = localFolder(folder);
        origin.sameNames = true;
        return origin;
    }
    if ((type == "fuse.bindfs" || type == "fuse") && source.startsWith('/')) {
        // bindfs names itself by the folder it shows; another daemon named
        // by a folder may show it under other names.
        struct stat st {};
        if (::stat(source.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return {};
        }
        MountOrigin origin = localFolder(source);
        origin.sameNames = type == "fuse.bindfs";
        return origin;
    }
    if (type == "fuse.mergerfs") {
        // Its control file names the branches; its name in the table only
        // may (the common part of their paths is left out by default).
        QByteArray branches(4096, '\0');
        const ssize_t got = ::getxattr((entry.mountPoint + "/.mergerfs").constData(), "user.mergerfs.branches",
                                       branches.data(), size_t(branches.size()));
        branches = got > 0 ? branches.left(got) : source;
        MountOrigin origin;
        for (QByteArray branch : branches.split(':')) {
            branch = branch.left(branch.indexOf('='));
            if (branch.startsWith('/')) {
                origin.folders.append(branch);
            }
        }
        // Without its branches it is a view like any other FUSE one.
        origin.kind = origin.folders.isEmpty() ? Kind::other : Kind::local;
        return origin;
    }
    return {};
}

std::optional<QByteArray> MountOrigin::localPathOf(const QByteArray& path)
{
    char* real = ::realpath(path.constData(), nullptr);
    if (!real) {
        return std::nullopt;
    }
    const QByteArray resolved(real);
    ::free(real);
    struct stat st {};
    if (::lstat(resolved.constData(), &st) != 0) {
        return std::nullopt;
    }
    const auto mounts = MountTable::read();
    const MountEntry* entry = mounts->volumeFor(resolved, st.st_dev);
    if (!entry) {
        return std::nullopt;
    }
    const MountOrigin origin = of(*entry);
    // A union's file lies in one of its branches, which its path does not tell.
    if (origin.kind == Kind::other || (origin.kind == Kind::local && !origin.sameNames)) {
        return std::nullopt;
    }
    if (origin.kind == Kind::unresolved) {
        return QByteArray();
    }
    const QByteArray inside = resolved.mid(entry->mountPoint == "/" ? 0 : entry->mountPoint.size());
    QByteArray folder = origin.folders.value(0);
    while (folder.size() > 1 && folder.endsWith('/')) {
        folder.chop(1);
    }
    return inside.isEmpty() ? folder : folder + inside;
}

QList<QByteArray> MountOrigin::viewsOfScannedFolders(const MountTable& mounts, const QList<QByteArray>& roots)
{
    const auto scanned = [&roots](const QByteArray& folder) {
        return std::any_of(roots.begin(), roots.end(),
                           [&](const QByteArray& root) { return FilePath::isSameOrBelow(folder, root); });
    };
    QList<QByteArray> views;
    for (const MountEntry& entry : mounts.entries()) {
        if (MountTable::isLocalFileSystem(entry.fileSystemType) || !scanned(entry.mountPoint)) {
            continue;
        }
        const MountOrigin origin = of(entry);
        if (origin.kind != Kind::local) {
            continue;
        }
        // A view mounted over the folder it shows (bindfs /x /x) is the
        // only way in: it is walked.
        const bool showsScanned = std::any_of(origin.folders.begin(), origin.folders.end(), [&](const QByteArray& folder) {
            char* real = ::realpath(folder.constData(), nullptr);
            const bool within =
                real && scanned(QByteArray(real)) && !FilePath::isSameOrBelow(QByteArray(real), entry.mountPoint);
            ::free(real);
            return within;
        });
        if (showsScanned) {
            views.append(entry.mountPoint);
        }
    }
    return views;
}

QList<QByteArray> MountOrigin::daemonCommandLine(const QByteArray& mountPoint,
                                                 const std::function<bool(const QByteArray& program)>& isDaemon)
{
    std::optional<DaemonCommand> command = daemonCommand(mountPoint, isDaemon);
    return command ? std::move(command->words) : QList<QByteArray>();
}
