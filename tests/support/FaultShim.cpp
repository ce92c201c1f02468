// A preloaded library that makes one folder behave like a file system in trouble, for tests that
// run a program as a child process (LD_PRELOAD). Set in the child's environment:
//   DS_FAULT_DIR     the folder (an absolute path without symbolic links) whose files it affects
//   DS_FAULT_MODE    "full": writes fail with ENOSPC, as on a full disk, and no folder can be made;
//                    "readonly": creating, opening for writing, renaming, linking and removing
//                    fail with EROFS, as on a file system mounted read-only
//   DS_FAULT_AFTER   bytes written into files under the folder before the fault begins (0)
//   DS_FAULT_AFTER_RENAMES  renames into the folder made before the fault begins (0), for a
//                    fault that must not begin before a file written whole is put in place
//   DS_FAULT_RENAME  only this: a rename onto a file of this name fails with EIO
//   DS_FAULT_CLOSE   only this: closing a file written under the folder whose name begins with
//                    this reports ENOSPC, a write error the file system kept back until the close
//                    (as NFS or a quota may); the file is closed all the same
// Bytes are counted as the program hands them over (write, writev, pwrite, fwrite), so a test
// can let start-up or the first steps of a scan through and fail a later one.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

enum class Mode { None, Full, ReadOnly };

struct Config {
    std::string folder;
    Mode mode = Mode::None;
    long long after = 0;
    long long afterRenames = 0;
    std::string rename;
    std::string close;
};

const Config& config() {
    static const Config c = [] {
        Config c;
        if (const char* folder = std::getenv("DS_FAULT_DIR"))
            c.folder = folder;
        if (const char* mode = std::getenv("DS_FAULT_MODE")) {
            if (std::strcmp(mode, "full") == 0)
                c.mode = Mode::Full;
            else if (std::strcmp(mode, "readonly") == 0)
                c.mode = Mode::ReadOnly;
        }
        if (const char* after = std::getenv("DS_FAULT_AFTER"))
            c.after = std::atoll(after);
        if (const char* renames = std::getenv("DS_FAULT_AFTER_RENAMES"))
            c.afterRenames = std::atoll(renames);
        if (const char* rename = std::getenv("DS_FAULT_RENAME"))
            c.rename = rename;
        if (const char* close = std::getenv("DS_FAULT_CLOSE"))
            c.close = close;
        return c;
    }();
    return c;
}

std::atomic<long long> written{0};
std::atomic<long long> renamed{0};
// Descriptors open for writing on files under the folder.
std::atomic<bool> tracked[4096];
// Of those, the ones whose close is to report a kept-back write error.
std::atomic<bool> closeFails[4096];

template <typename F> F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool faulted() {
    return config().mode != Mode::None && written.load() >= config().after &&
           renamed.load() >= config().afterRenames;
}

std::string absolute(int dirfd, const char* path) {
    if (!path)
        return {};
    if (path[0] == '/')
        return path;
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            return {};
    } else {
        const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
        const ssize_t n = readlink(link.c_str(), base, sizeof base - 1);
        if (n < 0)
            return {};
        base[n] = '\0';
    }
    return std::string(base) + "/" + path;
}

bool inFolder(int dirfd, const char* path) {
    const std::string& folder = config().folder;
    if (folder.empty())
        return false;
    const std::string full = absolute(dirfd, path);
    return full.compare(0, folder.size(), folder) == 0 &&
           (full.size() == folder.size() || full[folder.size()] == '/');
}

// Counts a rename into the folder that was made.
int countRename(int result, int toDir, const char* to) {
    if (result == 0 && inFolder(toDir, to))
        ++renamed;
    return result;
}

bool trackedFd(int fd) {
    return fd >= 0 && fd < 4096 && tracked[fd].load();
}

void track(int fd, bool on) {
    if (fd >= 0 && fd < 4096)
        tracked[fd] = on;
}

void markCloseFault(int fd, int dirfd, const char* path) {
    if (fd < 0 || fd >= 4096)
        return;
    bool fails = false;
    if (!config().close.empty() && tracked[fd].load()) {
        const std::string full = absolute(dirfd, path);
        const std::string name = full.substr(full.rfind('/') + 1);
        fails = name.compare(0, config().close.size(), config().close) == 0;
    }
    closeFails[fd] = fails;
}

// Whether closing fd is to report ENOSPC; the mark goes with the descriptor.
bool takeCloseFault(int fd) {
    return fd >= 0 && fd < 4096 && closeFails[fd].exchange(false);
}

// A change of the folder's contents that a read-only file system refuses.
bool refuseChange(int dirfd, const char* path) {
    if (config().mode == Mode::ReadOnly && faulted() && inFolder(dirfd, path)) {
        errno = EROFS;
        return true;
    }
    return false;
}

bool writesFor(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

bool writesFor(const char* fopenMode) {
    return fopenMode && std::strpbrk(fopenMode, "wa+") != nullptr;
}

// How many of `count` bytes may still be written; -1 with errno set when none.
ssize_t allowance(int fd, size_t count) {
    if (!trackedFd(fd) || config().mode == Mode::None || renamed.load() < config().afterRenames)
        return static_cast<ssize_t>(count);
    const long long left = config().after - written.load();
    if (left <= 0) {
        errno = config().mode == Mode::Full ? ENOSPC : EROFS;
        return -1;
    }
    return static_cast<ssize_t>(static_cast<long long>(count) < left ? count : left);
}

int openTracked(int dirfd, const char* path, int flags, mode_t mode, bool at, const char* name) {
    if (writesFor(flags) && refuseChange(dirfd, path))
        return -1;
    int fd;
    if (at)
        fd = real<int (*)(int, const char*, int, ...)>(name)(dirfd, path, flags, mode);
    else
        fd = real<int (*)(const char*, int, ...)>(name)(path, flags, mode);
    if (fd >= 0) {
        track(fd, writesFor(flags) && inFolder(dirfd, path));
        markCloseFault(fd, dirfd, path);
    }
    return fd;
}

mode_t modeArgument(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openTracked(AT_FDCWD, path, flags, mode, false, "open");
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openTracked(AT_FDCWD, path, flags, mode, false, "open64");
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openTracked(dirfd, path, flags, mode, true, "openat");
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openTracked(dirfd, path, flags, mode, true, "openat64");
}

int creat(const char* path, mode_t mode) {
    return openTracked(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode, false, "open");
}

static FILE* fopenTracked(const char* path, const char* mode, const char* name) {
    if (writesFor(mode) && refuseChange(AT_FDCWD, path))
        return nullptr;
    FILE* file = real<FILE* (*)(const char*, const char*)>(name)(path, mode);
    if (file) {
        track(fileno(file), writesFor(mode) && inFolder(AT_FDCWD, path));
        markCloseFault(fileno(file), AT_FDCWD, path);
    }
    return file;
}

FILE* fopen(const char* path, const char* mode) {
    return fopenTracked(path, mode, "fopen");
}

FILE* fopen64(const char* path, const char* mode) {
    return fopenTracked(path, mode, "fopen64");
}

int close(int fd) {
    track(fd, false);
    const bool fault = takeCloseFault(fd);
    const int result = real<int (*)(int)>("close")(fd);
    if (fault && result == 0) {
        errno = ENOSPC;
        return -1;
    }
    return result;
}

int fclose(FILE* file) {
    track(fileno(file), false);
    const bool fault = takeCloseFault(fileno(file));
    const int result = real<int (*)(FILE*)>("fclose")(file);
    if (fault && result == 0) {
        errno = ENOSPC;
        return EOF;
    }
    return result;
}

ssize_t write(int fd, const void* data, size_t count) {
    const ssize_t allowed = allowance(fd, count);
    if (allowed < 0)
        return -1;
    const ssize_t done = real<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, allowed);
    if (done > 0 && trackedFd(fd))
        written += done;
    return done;
}

ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
    const ssize_t allowed = allowance(fd, count);
    if (allowed < 0)
        return -1;
    const ssize_t done =
        real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, data, allowed, offset);
    if (done > 0 && trackedFd(fd))
        written += done;
    return done;
}

ssize_t pwrite64(int fd, const void* data, size_t count, off_t offset) {
    return pwrite(fd, data, count, offset);
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += parts[i].iov_len;
    const ssize_t allowed = allowance(fd, total);
    if (allowed < 0)
        return -1;
    if (static_cast<size_t>(allowed) < total) {
        // Only part fits: write that much of the first pieces.
        size_t left = static_cast<size_t>(allowed);
        ssize_t done = 0;
        for (int i = 0; i < count && left > 0; ++i) {
            const size_t n = parts[i].iov_len < left ? parts[i].iov_len : left;
            const ssize_t w = write(fd, parts[i].iov_base, n);
            if (w < 0)
                return done > 0 ? done : -1;
            done += w;
            left -= static_cast<size_t>(w);
        }
        return done;
    }
    const ssize_t done =
        real<ssize_t (*)(int, const struct iovec*, int)>("writev")(fd, parts, count);
    if (done > 0 && trackedFd(fd))
        written += done;
    return done;
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* file) {
    const int fd = file ? fileno(file) : -1;
    if (trackedFd(fd) && config().mode != Mode::None) {
        const size_t bytes = size * count;
        const ssize_t allowed = allowance(fd, bytes);
        if (allowed < 0 || static_cast<size_t>(allowed) < bytes) {
            // The stream's own writes bypass this library: point its descriptor at a device
            // that refuses them, so what it buffers fails as it would on the full disk.
            if (config().mode == Mode::Full) {
                const int full =
                    real<int (*)(const char*, int, ...)>("open")("/dev/full", O_WRONLY, 0);
                if (full >= 0) {
                    dup2(full, fd);
                    real<int (*)(int)>("close")(full);
                }
                written = config().after;
            } else {
                errno = EROFS;
                return 0;
            }
        } else {
            written += static_cast<long long>(bytes);
        }
    }
    return real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite")(data, size, count, file);
}

int mkdir(const char* path, mode_t mode) {
    if (refuseChange(AT_FDCWD, path))
        return -1;
    if (config().mode == Mode::Full && faulted() && inFolder(AT_FDCWD, path)) {
        errno = ENOSPC;
        return -1;
    }
    return real<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}

char* mkdtemp(char* pattern) {
    if (refuseChange(AT_FDCWD, pattern))
        return nullptr;
    if (config().mode == Mode::Full && faulted() && inFolder(AT_FDCWD, pattern)) {
        errno = ENOSPC;
        return nullptr;
    }
    return real<char* (*)(char*)>("mkdtemp")(pattern);
}

static bool refuseRename(const char* to) {
    const std::string& name = config().rename;
    if (name.empty() || !to)
        return false;
    const char* slash = std::strrchr(to, '/');
    if (std::strcmp(slash ? slash + 1 : to, name.c_str()) != 0)
        return false;
    errno = EIO;
    return true;
}

int rename(const char* from, const char* to) {
    if (refuseChange(AT_FDCWD, from) || refuseChange(AT_FDCWD, to) || refuseRename(to))
        return -1;
    return countRename(real<int (*)(const char*, const char*)>("rename")(from, to), AT_FDCWD, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    if (refuseChange(fromDir, from) || refuseChange(toDir, to) || refuseRename(to))
        return -1;
    return countRename(
        real<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to),
        toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    if (refuseChange(fromDir, from) || refuseChange(toDir, to) || refuseRename(to))
        return -1;
    return countRename(real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(
                           fromDir, from, toDir, to, flags),
                       toDir, to);
}

int link(const char* from, const char* to) {
    if (refuseChange(AT_FDCWD, to))
        return -1;
    return real<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    if (refuseChange(toDir, to))
        return -1;
    return real<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir,
                                                                            to, flags);
}

int unlink(const char* path) {
    if (refuseChange(AT_FDCWD, path))
        return -1;
    return real<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
    if (refuseChange(dirfd, path))
        return -1;
    return real<int (*)(int, const char*, int)>("unlinkat")(dirfd, path, flags);
}

int rmdir(const char* path) {
    if (refuseChange(AT_FDCWD, path))
        return -1;
    return real<int (*)(const char*)>("rmdir")(path);
}

int remove(const char* path) {
    if (refuseChange(AT_FDCWD, path))
        return -1;
    return real<int (*)(const char*)>("remove")(path);
}

} // extern "C"
