#include "WorkerSandbox.h"

#include "DecodeProtocol.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace decodeworker {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers reserve terabytes of address space for their own books:
// no ceiling on it can hold.
constexpr bool kAddressLimitHolds = false;
#else
constexpr bool kAddressLimitHolds = true;
#endif

// What a new worker may take beyond its size before the program sets the
// first request's ceiling.
constexpr uint64_t kIdleBytes = uint64_t(48) << 20;

// /proc/self/statm, opened before the walls go up and read again at will.
int gStatm = -1;

// Landlock's rights by the version that brought them; the headers of an
// older system may lack the later ones.
constexpr uint64_t kFsRightsV1 = (uint64_t(1) << 13) - 1;
constexpr uint64_t kFsRefer = uint64_t(1) << 13;
constexpr uint64_t kFsTruncate = uint64_t(1) << 14;
constexpr uint64_t kFsIoctlDevice = uint64_t(1) << 15;
constexpr uint64_t kNetBindTcp = 1;
constexpr uint64_t kNetConnectTcp = 2;
constexpr uint64_t kScopeAbstractSocket = 1;
constexpr uint64_t kScopeSignal = 2;
constexpr uint64_t kReadFile = uint64_t(1) << 2;
constexpr uint64_t kReadDirectory = uint64_t(1) << 3;

struct RulesetAttributes {
    uint64_t handledFs = 0;
    uint64_t handledNet = 0;
    uint64_t scoped = 0;
};

struct PathBeneath {
    uint64_t allowed;
    int32_t parent;
} __attribute__((packed));

int landlockVersion()
{
#ifdef SYS_landlock_create_ruleset
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return version > 0 ? int(version) : 0;
#else
    return 0;
#endif
}

// No file but the fonts, no network, no signal or socket out of the
// worker's own domain; false when the kernel has no Landlock.
bool enterLandlock(int version, bool* network)
{
#ifdef SYS_landlock_create_ruleset
    RulesetAttributes attributes;
    size_t size = sizeof(uint64_t);
    attributes.handledFs = kFsRightsV1 | (version >= 2 ? kFsRefer : 0) | (version >= 3 ? kFsTruncate : 0)
        | (version >= 5 ? kFsIoctlDevice : 0);
    if (version >= 4) {
        attributes.handledNet = kNetBindTcp | kNetConnectTcp;
        size = 2 * sizeof(uint64_t);
    }
    if (version >= 6) {
        attributes.scoped = kScopeAbstractSocket | kScopeSignal;
        size = 3 * sizeof(uint64_t);
    }
    const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
    if (ruleset < 0) {
        return false;
    }
    for (const std::string& folder : fontFolders()) {
        const int fd = ::open(folder.c_str(), O_PATH | O_CLOEXEC | O_DIRECTORY);
        if (fd < 0) {
            continue;
        }
        PathBeneath rule{kReadFile | kReadDirectory, fd};
        ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
        ::close(fd);
    }
    const bool entered = ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    *network = entered && version >= 4;
    return entered;
#else
    (void)version;
    (void)network;
    return false;
#endif
}

#if defined(__x86_64__)

// A filter of system calls: what no decoder needs and a decoder taken over
// by its file would want. Refused calls fail with an error, so a library
// that tries one by habit goes on.
class Filter {
public:
    Filter()
    {
        // Only the 64-bit calls, by their numbers of this architecture.
        load(offsetof(seccomp_data, arch));
        jump(BPF_JEQ, AUDIT_ARCH_X86_64, 1, 0);
        put(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
        load(offsetof(seccomp_data, nr));
        jump(BPF_JGE, 0x40000000, 0, 1);  // the x32 numbers
        refuse(EPERM);
        // The network and other sockets, programs, other processes.
        for (const long call : {SYS_socket, SYS_socketpair, SYS_connect, SYS_bind, SYS_listen, SYS_accept,
                                SYS_accept4, SYS_execve, SYS_execveat, SYS_ptrace, SYS_process_vm_readv,
                                SYS_process_vm_writev, SYS_tkill, SYS_pidfd_getfd,
                                SYS_pidfd_send_signal, SYS_kcmp, SYS_unshare, SYS_setns, SYS_mount, SYS_umount2,
                                SYS_pivot_root, SYS_chroot, SYS_bpf, SYS_perf_event_open, SYS_keyctl, SYS_add_key,
                                SYS_request_key, SYS_userfaultfd, SYS_io_uring_setup, SYS_io_uring_enter,
                                SYS_io_uring_register, SYS_open_by_handle_at, SYS_name_to_handle_at,
                                SYS_fanotify_init, SYS_open_tree, SYS_move_mount, SYS_fsopen, SYS_fsconfig,
                                SYS_fsmount, SYS_mount_setattr, SYS_personality, SYS_process_madvise}) {
            deny(call, EPERM);
        }
        // Nothing on any disk changes: no file made, written, renamed,
        // removed, linked, nor its owner, mode, times or attributes.
        for (const long call : {SYS_creat, SYS_truncate, SYS_rename, SYS_renameat, SYS_renameat2, SYS_mkdir,
                                SYS_mkdirat, SYS_rmdir, SYS_unlink, SYS_unlinkat, SYS_link, SYS_linkat, SYS_symlink,
                                SYS_symlinkat, SYS_mknod, SYS_mknodat, SYS_chmod, SYS_fchmod, SYS_fchmodat,
                                SYS_chown, SYS_fchown, SYS_lchown, SYS_fchownat, SYS_setxattr, SYS_lsetxattr,
                                SYS_fsetxattr, SYS_removexattr, SYS_lremovexattr, SYS_fremovexattr, SYS_utime,
                                SYS_utimes, SYS_futimesat, SYS_utimensat, SYS_flock, 452 /* fchmodat2 */}) {
            deny(call, EPERM);
        }
        // openat2 hides its flags behind a pointer: the C library falls
        // back to openat, whose flags are seen.
        deny(SYS_openat2, ENOSYS);
        constexpr uint32_t writes = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | __O_TMPFILE;
        argumentMasked(SYS_open, 1, writes, EACCES);
        argumentMasked(SYS_openat, 2, writes, EACCES);
        // Threads yes, new namespaces no; clone3 hides its flags too.
        deny(SYS_clone3, ENOSYS);
        argumentMasked(SYS_clone, 0,
                       CLONE_NEWNS | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS
                           | CLONE_NEWCGROUP,
                       EPERM);
        // No typing into the terminal it was started from.
        argumentNeither(SYS_ioctl, 1, TIOCSTI, TIOCLINUX, EPERM);
        put(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }

    // Signals only to `self` (abort() raises one): a filter of its own,
    // added by each worker to what it inherited.
    explicit Filter(pid_t self)
    {
        load(offsetof(seccomp_data, nr));
        argumentOnly(SYS_kill, 0, uint32_t(self), EPERM);
        argumentOnly(SYS_tgkill, 0, uint32_t(self), EPERM);
        put(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }

    bool install()
    {
        sock_fprog program{static_cast<unsigned short>(code_.size()), code_.data()};
        return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
    }

private:
    void put(sock_filter instruction) { code_.push_back(instruction); }
    void load(uint32_t offset) { put(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
    void jump(uint16_t test, uint32_t value, uint8_t ifTrue, uint8_t ifFalse)
    {
        put(BPF_JUMP(BPF_JMP | test | BPF_K, value, ifTrue, ifFalse));
    }
    void refuse(int error) { put(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (uint32_t(error) & SECCOMP_RET_DATA))); }
    void allow() { put(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)); }
    static uint32_t argument(int index) { return uint32_t(offsetof(seccomp_data, args) + size_t(index) * 8); }

    void deny(long call, int error)
    {
        jump(BPF_JEQ, uint32_t(call), 0, 1);
        refuse(error);
    }
    // The call fails when its argument (low 32 bits) has any bit of `mask`.
    void argumentMasked(long call, int index, uint32_t mask, int error)
    {
        jump(BPF_JEQ, uint32_t(call), 0, 5);
        load(argument(index));
        put(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask));
        jump(BPF_JEQ, 0, 0, 1);
        allow();
        refuse(error);
    }
    // The call passes only with `value` for its argument.
    void argumentOnly(long call, int index, uint32_t value, int error)
    {
        jump(BPF_JEQ, uint32_t(call), 0, 4);
        load(argument(index));
        jump(BPF_JEQ, value, 0, 1);
        allow();
        refuse(error);
    }
    // The call fails with `one` or `other` for its argument.
    void argumentNeither(long call, int index, uint32_t one, uint32_t other, int error)
    {
        jump(BPF_JEQ, uint32_t(call), 0, 5);
        load(argument(index));
        jump(BPF_JEQ, one, 2, 0);
        jump(BPF_JEQ, other, 1, 0);
        allow();
        refuse(error);
    }

    std::vector<sock_filter> code_;
};

#endif

}  // namespace

std::vector<std::string> fontFolders()
{
    std::vector<std::string> folders = {"/usr/share/fonts", "/usr/local/share/fonts", "/etc/fonts",
                                        "/var/cache/fontconfig", "/usr/share/poppler", "/usr/share/fontconfig"};
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (home && *home) {
        folders.push_back(std::string(home) + "/.fonts");
        folders.push_back(std::string(home) + "/.local/share/fonts");
        folders.push_back(std::string(home) + "/.cache/fontconfig");
        folders.push_back(std::string(home) + "/.config/fontconfig");
    }
    if (dataHome && *dataHome == '/') {
        folders.push_back(std::string(dataHome) + "/fonts");
    }
    if (cacheHome && *cacheHome == '/') {
        folders.push_back(std::string(cacheHome) + "/fontconfig");
    }
    if (configHome && *configHome == '/') {
        folders.push_back(std::string(configHome) + "/fontconfig");
    }
    return folders;
}

uint64_t addressSpaceNow()
{
    if (gStatm < 0) {
        gStatm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    }
    char text[128] = {};
    const ssize_t got = gStatm >= 0 ? ::pread(gStatm, text, sizeof text - 1, 0) : -1;
    if (got <= 0) {
        return 0;
    }
    return std::strtoull(text, nullptr, 10) * uint64_t(::sysconf(_SC_PAGESIZE));
}

Sandbox enterSandbox()
{
    using namespace decodeprotocol;
    Sandbox sandbox;
    addressSpaceNow();  // opens statm while it still may
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0) {
        sandbox.bits |= kSandboxNoNewPrivileges;
        const int version = landlockVersion();
        bool network = false;
        if (version > 0 && enterLandlock(version, &network)) {
            sandbox.bits |= kSandboxLandlock | (network ? kSandboxLandlockNetwork : 0);
            sandbox.landlockVersion = uint32_t(version);
        }
#if defined(__x86_64__)
        if (Filter().install()) {
            sandbox.bits |= kSandboxSeccomp;
        }
#endif
    }
    return sandbox;
}

uint32_t limitWorker(uint64_t most)
{
    using namespace decodeprotocol;
#if defined(__x86_64__)
    Filter(::getpid()).install();
#endif
    if (!kAddressLimitHolds) {
        return 0;
    }
    const uint64_t size = addressSpaceNow();
    const rlimit limit{rlim_t(size + kIdleBytes), rlim_t(size + most)};
    return size > 0 && ::setrlimit(RLIMIT_AS, &limit) == 0 ? kSandboxAddressLimit : 0;
}

}  // namespace decodeworker
