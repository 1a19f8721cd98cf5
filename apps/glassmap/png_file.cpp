#include "png_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <vector>

#include <platform/capture.h>

namespace glassmap {
namespace {

// ---- Encoding --------------------------------------------------------------------------

// What goes into the file: the whole of it into `file`, without closing it. On failure
// returns false with the encoder's reason (a failed write shows in ferror(file)).
using Encoder = std::function<bool(FILE* file, std::string& reason)>;

// The one call into the image encoder, the platform's.
Encoder PngEncoder(int width, int height, const uint32_t* pixels) {
    return [=](FILE* file, std::string& reason) {
        return platform::capture::EncodePng(file, width, height, pixels,
                                            platform::capture::PngChannels::Rgb, &reason);
    };
}

// ---- Writing an open file --------------------------------------------------------------

// Encodes into the open descriptor `fd` and closes it, flushing every byte out first and,
// for a file that will be renamed into place, to the disk (fsync), so that the name never
// shows a file whose data a crash could still lose. The descriptor is closed on every path.
bool WriteAndClose(int fd, bool sync, const Encoder& encode, std::string& reason) {
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        reason = std::strerror(errno);
        close(fd);
        return false;
    }
    std::string encodeReason;
    errno = 0;
    bool ok = encode(file, encodeReason);
    int error = std::ferror(file) ? (errno ? errno : EIO) : 0;
    if (ok && !error && std::fflush(file) != 0)
        error = errno;
    if (ok && !error && sync && fsync(fd) != 0)
        error = errno;
    if (std::fclose(file) != 0 && !error)
        error = errno;
    if (ok && !error)
        return true;
    reason = error ? std::strerror(error) : encodeReason;
    return false;
}

// ---- The temporary file and the signals that must not leave it behind -------------------

// What the signal handler needs to remove the temporary file: the folder it lies in and
// its short name. Written only with the signals below blocked.
int g_temporaryFolder = -1;
char g_temporaryName[32];
volatile sig_atomic_t g_haveTemporary = 0;

// Every signal whose default action ends the process (all but SIGKILL can be caught): the
// requests to stop (interrupt, quit, termination, a closed terminal, a broken pipe), the
// timers and the user's signals, the faults, and the real-time signals. Only a signal
// still at its default action is taken over while the temporary file exists: one the
// process ignores keeps being ignored (glassmap ignores SIGXFSZ, so that the write that
// passes the file size limit fails with EFBIG and the temporary file goes as after any
// failed write), and one that has a handler of its own (a profiler's, a sanitizer's) keeps
// it.
const std::vector<int>& EndingSignals() {
    static const std::vector<int> signals = [] {
        std::vector<int> list = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,
                                 SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE,
                                 SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
                                 SIGSYS,  SIGXFSZ};
#ifdef SIGSTKFLT
        list.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
        list.push_back(SIGPWR);
#endif
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
            list.push_back(signal);
        return list;
    }();
    return signals;
}

extern "C" void RemoveTemporaryAndEnd(int signal) {
    if (g_haveTemporary)
        unlinkat(g_temporaryFolder, g_temporaryName, 0);
    // Ends the process as the signal would have: its default action, raised again, takes
    // effect once this handler returns.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// Blocks the ending signals for its lifetime, so that the temporary file's record and the
// file itself change together.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : EndingSignals())
            sigaddset(&set, signal);
        pthread_sigmask(SIG_BLOCK, &set, &m_previous);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t m_previous;
};

// A temporary file with a short name of its own in the target's folder, created
// exclusively (never through an existing name, a symbolic link included) with the mode a
// new file gets (0666 less the umask). While it exists, the ending signals remove it
// before they end the process; it is removed at destruction unless renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(int folder) : m_folder(folder) {
        const std::vector<int>& signals = EndingSignals();
        m_previous.resize(signals.size());
        struct sigaction handler = {};
        handler.sa_handler = RemoveTemporaryAndEnd;
        sigemptyset(&handler.sa_mask);
        for (int other : signals)
            sigaddset(&handler.sa_mask, other);
        for (size_t i = 0; i < signals.size(); ++i) {
            sigaction(signals[i], nullptr, &m_previous[i]);
            if (m_previous[i].sa_handler == SIG_DFL)
                sigaction(signals[i], &handler, nullptr);
        }
    }

    ~TemporaryFile() {
        {
            SignalsBlocked blocked;
            if (g_haveTemporary)
                unlinkat(m_folder, g_temporaryName, 0);
            g_haveTemporary = 0;
        }
        const std::vector<int>& signals = EndingSignals();
        for (size_t i = 0; i < signals.size(); ++i)
            sigaction(signals[i], &m_previous[i], nullptr);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file; returns its descriptor, or -1 with errno set.
    int Create() {
        static unsigned s_serial = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            unsigned long mix = static_cast<unsigned long>(now.tv_nsec) * 2654435761u ^
                                static_cast<unsigned long>(getpid()) << 16 ^ ++s_serial;
            SignalsBlocked blocked;
            std::snprintf(g_temporaryName, sizeof g_temporaryName, ".glassmap-%08lx",
                          mix & 0xFFFFFFFFul);
            int fd =
                openat(m_folder, g_temporaryName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                g_temporaryFolder = m_folder;
                g_haveTemporary = 1;
                return fd;
            }
            if (errno != EEXIST)
                return -1;
        }
        errno = EEXIST;
        return -1;
    }

    // Renames the complete file over `name` in the same folder; returns 0 or an errno.
    int RenameOver(const std::string& name) {
        SignalsBlocked blocked;
        if (renameat(m_folder, g_temporaryName, m_folder, name.c_str()) != 0)
            return errno;
        g_haveTemporary = 0;
        return 0;
    }

private:
    int m_folder;
    std::vector<struct sigaction> m_previous;
};

// ---- Where the image goes --------------------------------------------------------------

// The symbolic-link hops followed before giving up, as the kernel's own limit.
constexpr int kMaxLinkHops = 40;

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name that replacing `path` must rename over: `path` itself, or, when it is a
// symbolic link (to a file that may not exist yet), the last link's target, so that the
// links keep pointing where they did. Returns 0 or an errno (ELOOP for a chain that does
// not end).
int FinalName(const std::string& path, std::string& target) {
    target = path;
    std::vector<char> text(PATH_MAX + 1);
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(info.st_mode))
            return 0;
        ssize_t n = readlink(target.c_str(), text.data(), text.size());
        if (n < 0)
            return errno;
        if (static_cast<size_t>(n) == text.size())
            return ENAMETOOLONG;
        std::string next(text.data(), static_cast<size_t>(n));
        target = next[0] == '/' ? next : FolderOf(target) + next;
    }
    return ELOOP;
}

// Whether an existing file may be replaced: 0, or the errno that writing to it would give.
// The file is replaced by a rename, which its own mode does not govern, so its mode is
// asked first, as writing into it in place would. A file whose mode lets nobody write it
// is refused to the superuser too, who may write anything: a rename would otherwise drop
// the protection its owner gave it without a word.
int Unwritable(const std::string& path, const struct stat& info) {
    if (access(path.c_str(), W_OK) != 0)
        return errno;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return EACCES;
    return 0;
}

} // namespace

namespace {

// Writes what `encode` makes to `path` as WritePngFile describes.
bool WriteEncodedFile(const std::string& path, const Encoder& encode, std::string& error) {
    auto fail = [&](const std::string& reason) {
        error = "cannot write '" + path + "': " + reason;
        return false;
    };
    std::string reason;

    if (NamesStandardOutput(path)) {
        int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return fail(std::string("standard output: ") + std::strerror(errno));
        return WriteAndClose(fd, false, encode, reason) ||
               fail("standard output: " + reason);
    }

    // What is there already decides how to write. A folder is never replaced, and a name
    // that cannot be looked up (a loop of symbolic links, a folder that is not one) is an
    // error. A device or a pipe (/dev/stdout, a FIFO) is written in place, since renaming
    // over it would replace the node itself.
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return fail(std::strerror(EISDIR));
        if (!S_ISREG(info.st_mode)) {
            int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return fail(std::strerror(errno));
            return WriteAndClose(fd, false, encode, reason) || fail(reason);
        }
        if (int e = Unwritable(path, info))
            return fail(std::strerror(e));
    } else if (errno != ENOENT) {
        return fail(std::strerror(errno));
    }

    // Everything else goes to a temporary file in the target's folder, renamed over the
    // target once complete.
    std::string target;
    if (int e = FinalName(path, target))
        return fail(std::strerror(e));
    const std::string folderName = FolderOf(target);
    const std::string name = target.substr(folderName.size());
    if (name.empty())
        return fail(std::strerror(EISDIR));
    int folder =
        open(folderName.empty() ? "." : folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return fail(std::strerror(errno));
    bool written = false;
    {
        TemporaryFile temporary(folder);
        int fd = temporary.Create();
        if (fd < 0)
            reason = std::strerror(errno);
        else if (WriteAndClose(fd, true, encode, reason)) {
            if (int e = temporary.RenameOver(name))
                reason = std::strerror(e);
            else
                written = true;
        }
    }
    // The rename itself reaches the disk with the folder; a file system that cannot sync
    // a folder has already kept the data.
    if (written)
        fsync(folder);
    close(folder);
    return written || fail(reason);
}

// The failure of a write that ran out of memory (a name or a path that could not be held;
// the temporary file, if there was one yet, went as the stack unwound). The reason is made
// with what memory is left, or is the shortest one, which needs none.
bool OutOfMemory(const std::string& path, std::string& error) {
    error.clear();
    try {
        error = "cannot write '" + path + "': " + std::strerror(ENOMEM);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    return false;
}

} // namespace

bool WritePngFile(const std::string& path, int width, int height, const uint32_t* pixels,
                  std::string& error) {
    static_assert(sizeof(uint32_t) == 4, "pixels are 32-bit words");
    try {
        return WriteEncodedFile(path, PngEncoder(width, height, pixels), error);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(path, error);
    }
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string& error) {
    try {
        return WriteEncodedFile(
            path,
            [&](FILE* file, std::string& reason) {
                if (std::fwrite(text.data(), 1, text.size(), file) == text.size())
                    return true;
                reason = "write error";
                return false;
            },
            error);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(path, error);
    }
}

} // namespace glassmap
