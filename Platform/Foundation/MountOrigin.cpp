#include "MountOrigin.h"

#include "ResourceValues.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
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

std::mutex hostsFileMutex;
QByteArray hostsFile = "/etc/hosts";  // guarded by hostsFileMutex

// Whether the hosts file gives `name` an address that reaches this machine.
// The system's resolver takes the file first too: a name that is in it is
// never looked up elsewhere.
bool hostsFileSaysThisMachine(const QByteArray& name)
{
    QByteArray path;
    {
        std::lock_guard lock(hostsFileMutex);
        path = hostsFile;
    }
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (QByteArray line : file.readAll().split('\n')) {
        if (const qsizetype comment = line.indexOf('#'); comment >= 0) {
            line.truncate(comment);
        }
        line = line.simplified();
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2) {
            continue;
        }
        const bool named = std::any_of(fields.begin() + 1, fields.end(), [&](const QByteArray& alias) {
            return alias.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!named) {
            continue;
        }
        const qsizetype scope = fields[0].indexOf('%');
        const std::optional<Address> address = addressOf(scope < 0 ? fields[0] : fields[0].left(scope));
        if (address && reachesThisMachine(*address)) {
            return true;
        }
    }
    return false;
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

QByteArray realPathOf(const QByteArray& path)
{
    char* real = ::realpath(path.constData(), nullptr);
    const QByteArray result = real ? QByteArray(real) : QByteArray();
    ::free(real);
    return result;
}

using Environment = QHash<QByteArray, QByteArray>;

Environment ownEnvironment()
{
    Environment values;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        const qsizetype equals = text.indexOf('=');
        if (equals > 0) {
            values.insert(text.left(equals), text.mid(equals + 1));
        }
    }
    return values;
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
    // The folder it works in: where its relative paths start.
    QByteArray folder() const { return realPathOf("/proc/" + pid + "/cwd"); }
    // Its environment as it was started with it.
    Environment environment() const
    {
        Environment values;
        QFile file(QString::fromLatin1("/proc/" + pid + "/environ"));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& entry : file.readAll().split('\0')) {
                const qsizetype equals = entry.indexOf('=');
                if (equals > 0) {
                    values.insert(entry.left(equals), entry.mid(equals + 1));
                }
            }
        }
        return values;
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
        // The last of its words that leads there: options may stand between
        // what it mounts and where, and the word after an option may be its
        // value or not.
        for (qsizetype i = command.words.size() - 1; i >= 2; --i) {
            const QByteArray& word = command.words[i];
            if (!word.isEmpty() && !word.startsWith('-') && command.realPath(word) == mountPoint) {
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

// What an rclone daemon works with: its environment (or, when its command
// line cannot be found, this process's), the folder a relative local path
// starts from, and the configuration it reads.
struct RcloneSetting {
    Environment environment;
    QByteArray folder;      // empty when not known
    QByteArray configFile;  // named by --config or RCLONE_CONFIG
    std::optional<RcloneConfig> config;  // read once needed
};

RcloneConfig readRcloneConfig(const RcloneSetting& setting)
{
    QList<QByteArray> candidates;
    if (!setting.configFile.isEmpty()) {
        candidates.append(setting.configFile);
    } else {
        const QByteArray home = setting.environment.value("HOME");
        const QByteArray config = setting.environment.value("XDG_CONFIG_HOME");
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
    return {};
}

// The parameters of the remote `name` as the daemon knows them: its section
// of the configuration file, overridden by RCLONE_CONFIG_<NAME>_<KEY> in its
// environment (which may be all there is of it); nothing when neither has it.
std::optional<QHash<QByteArray, QByteArray>> configuredRemote(const QByteArray& name, RcloneSetting& setting)
{
    if (!setting.config) {
        setting.config = readRcloneConfig(setting);
    }
    std::optional<QHash<QByteArray, QByteArray>> parameters;
    if (setting.config->contains(name)) {
        parameters = setting.config->value(name);
    }
    const QByteArray prefix = "RCLONE_CONFIG_" + name.toUpper() + '_';
    for (auto it = setting.environment.cbegin(); it != setting.environment.cend(); ++it) {
        if (it.key().startsWith(prefix) && it.key().size() > prefix.size()) {
            if (!parameters) {
                parameters.emplace();
            }
            (*parameters)[it.key().mid(prefix.size()).toLower()] = it.value();
        }
    }
    return parameters;
}

// Where the name and parameters of an rclone remote end: at the first ':'
// outside quotes (after the one that starts a backend given on the spot);
// -1 for a local path.
qsizetype remoteHeadEnd(const QByteArray& spec)
{
    if (spec.startsWith('/')) {
        return -1;
    }
    bool quoted = false;
    bool inName = true;  // parameters after the name may hold paths
    for (qsizetype i = spec.startsWith(':') ? 1 : 0; i < spec.size(); ++i) {
        if (spec[i] == '"' || spec[i] == '\'') {
            quoted = !quoted;
        } else if (spec[i] == ':' && !quoted) {
            return i;
        } else if (spec[i] == ',') {
            inName = false;
        } else if (spec[i] == '/' && inName) {
            return -1;  // a relative local path holding a ':' further on
        }
    }
    return -1;
}

// An rclone remote as a mount names it: ":backend,key=value…:path",
// "name:path", "name,key=value:path" or a local path, relative ones from
// the daemon's folder.
struct RcloneRemote {
    QByteArray name;  // empty for a backend given on the spot
    QHash<QByteArray, QByteArray> parameters;
    QByteArray path;
};

RcloneRemote parseRemote(const QByteArray& spec)
{
    RcloneRemote remote;
    const qsizetype end = remoteHeadEnd(spec);
    if (end < 0) {
        remote.parameters["type"] = "local";
        remote.path = spec;
        return remote;
    }
    const qsizetype start = spec.startsWith(':') ? 1 : 0;
    const QByteArray head = spec.mid(start, end - start);
    remote.path = spec.mid(end + 1);
    const QList<QByteArray> parts = head.split(',');
    if (start == 1) {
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
        remote.parameters[equals < 0 ? parts[i] : parts[i].left(equals)] = value;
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

MountOrigin rcloneOrigin(const QByteArray& spec, RcloneSetting& setting, int depth)
{
    if (spec.isEmpty() || depth > 8) {
        return unresolved();
    }
    const RcloneRemote remote = parseRemote(spec);
    QHash<QByteArray, QByteArray> parameters = remote.parameters;
    if (!remote.name.isEmpty()) {
        std::optional<QHash<QByteArray, QByteArray>> configured = configuredRemote(remote.name, setting);
        if (!configured) {
            return unresolved();  // what it names cannot be known
        }
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
            (*configured)[it.key()] = it.value();
        }
        parameters = *configured;
    }
    const QByteArray type = parameters.value("type");
    if (type == "local") {
        if (remote.path.startsWith('/')) {
            return localFolder(remote.path);
        }
        // Relative to where the daemon was started, which is its folder still.
        if (setting.folder.isEmpty()) {
            return unresolved();
        }
        return localFolder(remote.path.isEmpty() ? setting.folder : setting.folder + '/' + remote.path);
    }
    if (type == "sftp") {
        if (!MountOrigin::isThisMachine(parameters.value("host"))) {
            return {};
        }
        return localFolder(loginPath(parameters.value("user"), remote.path));
    }
    if (type == "alias") {
        QByteArray target = parameters.value("remote");
        if (!remote.path.isEmpty()) {
            target += target.endsWith(':') || target.endsWith('/') ? remote.path : '/' + remote.path;
        }
        return rcloneOrigin(target, setting, depth + 1);
    }
    // A remote stacked on another (crypt, union, chunker…) shows this
    // machine's files under other names, if it stacks on this machine.
    if (parameters.contains("remote") || parameters.contains("upstreams")) {
        const MountOrigin below = rcloneOrigin(parameters.value("remote"), setting, depth + 1);
        return below.kind == MountOrigin::Kind::other && !parameters.contains("upstreams") ? below : unresolved();
    }
    return {};  // a cloud or another machine
}

// rclone's options that take no value, of those a mount is given; any other
// takes the word after it, unless its value follows an '='.
bool isRcloneSwitch(const QByteArray& name)
{
    static const QByteArray names[] = {
        "daemon", "allow-other", "allow-root", "allow-non-empty", "async-read", "debug-fuse", "default-permissions",
        "no-checksum", "no-modtime", "no-seek", "read-only", "vfs-case-insensitive", "vfs-fast-fingerprint",
        "vfs-used-is-size", "write-back-cache", "network-mode", "noappledouble", "noapplexattr", "direct-io",
        "verbose", "v", "vv", "vvv", "quiet", "q", "progress", "P", "dry-run", "n", "interactive", "i", "use-mmap",
        "no-check-certificate", "ask-password", "human-readable", "links", "l", "copy-links", "L", "skip-links",
        "one-file-system", "x", "fast-list", "use-server-modtime", "no-update-modtime", "ignore-checksum",
        "use-json-log", "syslog", "stats-one-line", "no-console", "no-traverse", "no-unicode-normalization",
        "metadata", "M"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// What an rclone mount's daemon was told on its command line, when it can
// be found: the words that may name its remote (no option nor option's
// value, before the mount point; the nearest first) and its options, by
// name without dashes.
struct RcloneCommand {
    std::optional<DaemonCommand> daemon;
    QList<QByteArray> remotes;
    QHash<QByteArray, QByteArray> options;

    // An option from the command line, else from the environment
    // (RCLONE_NO_MODTIME=true), as rclone takes it.
    QByteArray option(const QByteArray& name, const Environment& environment) const
    {
        if (const auto it = options.constFind(name); it != options.cend()) {
            return *it;
        }
        return environment.value("RCLONE_" + name.toUpper().replace('-', '_'));
    }
};

RcloneCommand rcloneCommand(const QByteArray& mountPoint)
{
    RcloneCommand command;
    command.daemon = daemonCommand("rclone", mountPoint);
    if (!command.daemon) {
        return command;
    }
    const QList<QByteArray>& words = command.daemon->words;
    const qsizetype mountAt = command.daemon->mountAt;
    bool optionsEnded = false;
    bool subcommand = false;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QByteArray& word = words[i];
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && word.size() > 1 && word.startsWith('-') && i != mountAt) {
            const QByteArray flag = word.mid(word.startsWith("--") ? 2 : 1);
            const qsizetype equals = flag.indexOf('=');
            if (equals >= 0) {
                command.options[flag.left(equals)] = flag.mid(equals + 1);
            } else if (isRcloneSwitch(flag) || i + 1 == mountAt || i + 1 >= words.size()) {
                command.options[flag] = "true";
            } else {
                command.options[flag] = words[++i];
            }
        } else if (!subcommand) {
            subcommand = true;  // mount, cmount, mount2
        } else if (i < mountAt) {
            command.remotes.prepend(word);
        }
    }
    return command;
}

bool isSet(const QByteArray& value)
{
    return !value.isEmpty() && value != "false" && value != "0";
}

// The remote an rclone mount shows, from its table entry: rclone writes its
// name and the path it resolved there (a local one absolute). A name with
// a made-up part ("srv{a1B2c}", ":sftp{a1B2c}") stands for parameters given
// on the command line: they are taken from the word that gave them, with
// the path the entry shows.
QByteArray rcloneRemote(const QByteArray& source, const RcloneCommand& command)
{
    if (source.startsWith('/')) {
        return source;
    }
    const qsizetype brace = source.indexOf('{');
    if (brace > 0) {
        const qsizetype close = source.indexOf("}:", brace);
        if (close < 0) {
            return {};
        }
        const QByteArray name = source.left(brace);
        for (const QByteArray& word : command.remotes) {
            const qsizetype end = remoteHeadEnd(word);
            if (end > 0 && word.startsWith(name) && (word[name.size()] == ',' || word[name.size()] == ':')) {
                return word.left(end + 1) + source.mid(close + 2);
            }
        }
        return {};
    }
    if (remoteHeadEnd(source) > 0) {
        return source;
    }
    return command.remotes.value(0);
}

MountOrigin rcloneMountOrigin(const MountEntry& entry)
{
    const RcloneCommand command = rcloneCommand(entry.mountPoint);
    RcloneSetting setting;
    setting.environment = command.daemon ? command.daemon->environment() : ownEnvironment();
    setting.folder = command.daemon ? command.daemon->folder() : QByteArray();
    setting.configFile = command.option("config", setting.environment);
    MountOrigin origin = rcloneOrigin(rcloneRemote(entry.source, command), setting, 0);
    if (!command.daemon) {
        // Told nothing: at its worst.
        origin.holdsWrites = true;
        origin.ownCache = true;
        return origin;
    }
    const QByteArray cacheMode = command.option("vfs-cache-mode", setting.environment);
    origin.holdsWrites = !cacheMode.isEmpty() && cacheMode != "off";
    origin.ownCache = origin.holdsWrites;
    origin.showsTimes = !isSet(command.option("no-modtime", setting.environment));
    return origin;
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
    // A name may end in the root's dot.
    const QByteArray name = host.endsWith('.') ? host.chopped(1) : host;
    const QByteArray own = hostName();
    if (!own.isEmpty() && (name.compare(own, Qt::CaseInsensitive) == 0 ||
                           name.toLower().startsWith(own.toLower() + '.'))) {
        return true;
    }
    return hostsFileSaysThisMachine(name);
}

void MountOrigin::setHostsFile(const QByteArray& path)
{
    std::lock_guard lock(hostsFileMutex);
    hostsFile = path.isEmpty() ? QByteArray("/etc/hosts") : path;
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
        return rcloneMountOrigin(entry);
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
            if (const qsizetype mode = branch.indexOf('='); mode >= 0) {
                branch.truncate(mode);  // "/a=RW"
            }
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
    MountOrigin origin;
    return localPathOf(path, origin);
}

std::optional<QByteArray> MountOrigin::localPathOf(const QByteArray& path, MountOrigin& origin)
{
    const QByteArray resolved = realPathOf(path);
    struct stat st {};
    if (resolved.isEmpty() || ::lstat(resolved.constData(), &st) != 0) {
        return std::nullopt;
    }
    const auto mounts = MountTable::read();
    const MountEntry* entry = mounts->volumeFor(resolved, st.st_dev);
    if (!entry) {
        return std::nullopt;
    }
    origin = of(*entry);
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
    const QByteArray local = inside.isEmpty() ? folder : folder + inside;
    // What a link on the way leads to, as a mount that follows links shows
    // it; one that does not shows the link itself, which no scan records.
    const QByteArray target = realPathOf(local);
    return target.isEmpty() ? local : target;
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
        // only way in: it is walked. One of a folder that holds a scanned
        // one (its parent, or "/") shows that one again below it.
        const bool showsScanned = std::any_of(origin.folders.begin(), origin.folders.end(), [&](const QByteArray& folder) {
            const QByteArray real = realPathOf(folder);
            if (real.isEmpty() || FilePath::isSameOrBelow(real, entry.mountPoint)) {
                return false;
            }
            return scanned(real) || std::any_of(roots.begin(), roots.end(), [&](const QByteArray& root) {
                       return FilePath::isSameOrBelow(root, real);
                   });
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
