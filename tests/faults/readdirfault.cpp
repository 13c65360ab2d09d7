// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a test or the program (LD_PRELOAD), this makes the reading of
// one folder fail part-way as a failing card or share does: after
// VANTOREL_READDIR_FAIL_AFTER entries of a stream open on the folder
// VANTOREL_READDIR_FAIL_IN (its full path without links), readdir returns
// NULL with errno EIO. Unset, it changes nothing. A test inside the process
// turns the fault on and off with vantorel_readdir_fault_set() (changing the
// environment while other threads read it is not safe); one outside it with
// VANTOREL_READDIR_FAIL_WHILE, a file whose being there turns the fault on.
//
// It also counts the listings of each folder: a stream that reads its first
// entry, after it was opened or rewound, is one listing of the folder it is
// open on. A test inside the process starts the count with
// vantorel_readdir_count_start() and reads it with vantorel_readdir_listings();
// a program outside it writes the counts ("listings<TAB>folder" lines) at its
// end to the file VANTOREL_READDIR_COUNT_TO names.
//
// And it makes the kernel forget a folder's files just before each is
// opened, as memory pressure may between any two calls: where a test inside
// the process names the folder with vantorel_forget_before_open_set(), each
// open of a file in it (by a name relative to the folder open, not a folder,
// not O_PATH) first drops the kernel's dentries and inodes (root only). On a
// card, a file forgotten comes back with another inode number.
#include <atomic>
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {

enum { Streams = 256 };
static struct Stream {
    const void *dir;
    long served;
} streams[Streams];
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
// Set by a test in the process; else taken from the environment.
static bool configured = false;
static char failIn[4096];
static long failAfter = 0;

// Fails the reading of `folder` (its full path without links) after `after`
// entries of each stream; a null or empty folder turns the fault off.
__attribute__((visibility("default"))) void vantorel_readdir_fault_set(const char *folder,
                                                                       long after)
{
    pthread_mutex_lock(&lock);
    configured = true;
    snprintf(failIn, sizeof failIn, "%s", folder ? folder : "");
    failAfter = after;
    pthread_mutex_unlock(&lock);
}

// The folder to fail and after how many entries, or false.
static bool failing(char *folder, size_t size, long *after)
{
    pthread_mutex_lock(&lock);
    const bool set = configured;
    snprintf(folder, size, "%s", failIn);
    *after = failAfter;
    pthread_mutex_unlock(&lock);
    if (!set) {
        const char *wanted = getenv("VANTOREL_READDIR_FAIL_IN");
        const char *limit = getenv("VANTOREL_READDIR_FAIL_AFTER");
        snprintf(folder, size, "%s", wanted ? wanted : "");
        *after = limit ? atol(limit) : 0;
    }
    return folder[0] != '\0';
}

static int onFailingFolder(const void *dir, int fd, long *after)
{
    char wanted[4096];
    if (!dir || !failing(wanted, sizeof wanted, after))
        return 0;
    const char *switched = getenv("VANTOREL_READDIR_FAIL_WHILE");
    if (switched && *switched && access(switched, F_OK) != 0)
        return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return strcmp(path, wanted) == 0;
}

// Whether the stream's next entry is one past the limit, counting it if not.
static int countOrFail(const void *dir, int fd)
{
    long limit = 0;
    if (!onFailingFolder(dir, fd, &limit))
        return 0;
    pthread_mutex_lock(&lock);
    int slot = -1, empty = -1;
    for (int i = 0; i < Streams; ++i) {
        if (streams[i].dir == dir)
            slot = i;
        else if (!streams[i].dir && empty < 0)
            empty = i;
    }
    if (slot < 0 && empty >= 0) {
        slot = empty;
        streams[slot].dir = dir;
        streams[slot].served = 0;
    }
    int fail = 0;
    if (slot >= 0) {
        fail = streams[slot].served >= limit;
        if (!fail)
            ++streams[slot].served;
    }
    pthread_mutex_unlock(&lock);
    return fail;
}

// Counts an entry served; nonzero where the stream must fail instead. The
// caller's errno is kept: readdir tells its end from an error only by it.
static int shouldFail(const void *dir, int fd)
{
    const int saved = errno;
    const int fail = countOrFail(dir, fd);
    errno = saved;
    return fail;
}

// The streams that have begun a listing, and the listings of each folder.
enum { Folders = 256 };
static const void *listing[Streams];
static struct Folder {
    char path[4096];
    long listings;
} folders[Folders];
static int counting = -1;         // -1: not yet told by the environment
static bool countingLost = false; // more folders or streams than the tables hold

static bool isCounting()
{
    if (counting < 0) {
        const char *to = getenv("VANTOREL_READDIR_COUNT_TO");
        counting = to && *to ? 1 : 0;
    }
    return counting > 0;
}

// Starts counting anew in this process.
__attribute__((visibility("default"))) void vantorel_readdir_count_start()
{
    pthread_mutex_lock(&lock);
    counting = 1;
    countingLost = false;
    memset(listing, 0, sizeof listing);
    memset(folders, 0, sizeof folders);
    pthread_mutex_unlock(&lock);
}

// The listings of `folder` (its full path without links) since the count
// started; -1 where the count was lost (too many folders or streams at once).
__attribute__((visibility("default"))) long vantorel_readdir_listings(const char *folder)
{
    pthread_mutex_lock(&lock);
    long listings = countingLost ? -1 : 0;
    for (int i = 0; i < Folders && listings >= 0 && folders[i].path[0]; ++i) {
        if (strcmp(folders[i].path, folder) == 0)
            listings = folders[i].listings;
    }
    pthread_mutex_unlock(&lock);
    return listings;
}

// Counts a listing where the stream has not begun one yet.
static void noteListing(const void *dir, int fd)
{
    const int saved = errno;
    pthread_mutex_lock(&lock);
    if (!dir || !isCounting()) {
        pthread_mutex_unlock(&lock);
        errno = saved;
        return;
    }
    int empty = -1;
    for (int i = 0; i < Streams; ++i) {
        if (listing[i] == dir) {
            pthread_mutex_unlock(&lock);
            errno = saved;
            return;
        }
        if (!listing[i] && empty < 0)
            empty = i;
    }
    if (empty < 0)
        countingLost = true;
    else
        listing[empty] = dir;
    pthread_mutex_unlock(&lock);
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    pthread_mutex_lock(&lock);
    int slot = -1;
    for (int i = 0; i < Folders && slot < 0; ++i) {
        if (!folders[i].path[0])
            snprintf(folders[i].path, sizeof folders[i].path, "%s", path);
        if (strcmp(folders[i].path, path) == 0)
            slot = i;
    }
    if (slot < 0)
        countingLost = true;
    else
        ++folders[slot].listings;
    pthread_mutex_unlock(&lock);
    errno = saved;
}

__attribute__((destructor)) static void writeCounts()
{
    const char *to = getenv("VANTOREL_READDIR_COUNT_TO");
    if (!to || !*to || counting <= 0)
        return;
    const int fd = open(to, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char line[4200];
    if (countingLost)
        dprintf(fd, "-1\t(lost)\n");
    for (int i = 0; i < Folders && folders[i].path[0]; ++i) {
        const int n =
            snprintf(line, sizeof line, "%ld\t%s\n", folders[i].listings, folders[i].path);
        if (write(fd, line, size_t(n)) != n)
            break;
    }
    close(fd);
}

static void forget(const void *dir)
{
    pthread_mutex_lock(&lock);
    for (int i = 0; i < Streams; ++i) {
        if (streams[i].dir == dir)
            streams[i].dir = nullptr;
        if (listing[i] == dir)
            listing[i] = nullptr;
    }
    pthread_mutex_unlock(&lock);
}

struct dirent *readdir(DIR *dir)
{
    static struct dirent *(*real)(DIR *);
    if (!real)
        real = reinterpret_cast<dirent *(*)(DIR *)>(dlsym(RTLD_NEXT, "readdir"));
    noteListing(dir, dirfd(dir));
    if (shouldFail(dir, dirfd(dir))) {
        errno = EIO;
        return nullptr;
    }
    return real(dir);
}

struct dirent64 *readdir64(DIR *dir)
{
    static struct dirent64 *(*real)(DIR *);
    if (!real)
        real = reinterpret_cast<dirent64 *(*)(DIR *)>(dlsym(RTLD_NEXT, "readdir64"));
    noteListing(dir, dirfd(dir));
    if (shouldFail(dir, dirfd(dir))) {
        errno = EIO;
        return nullptr;
    }
    return real(dir);
}

void rewinddir(DIR *dir)
{
    static void (*real)(DIR *);
    if (!real)
        real = reinterpret_cast<void (*)(DIR *)>(dlsym(RTLD_NEXT, "rewinddir"));
    forget(dir);
    real(dir);
}

int closedir(DIR *dir)
{
    static int (*real)(DIR *);
    if (!real)
        real = reinterpret_cast<int (*)(DIR *)>(dlsym(RTLD_NEXT, "closedir"));
    forget(dir);
    return real(dir);
}

static char forgetIn[4096];
static std::atomic<bool> forgetting{false};

// Turns the forgetting on for `folder` (its full path without links); a null
// or empty folder turns it off.
__attribute__((visibility("default"))) void vantorel_forget_before_open_set(const char *folder)
{
    pthread_mutex_lock(&lock);
    snprintf(forgetIn, sizeof forgetIn, "%s", folder ? folder : "");
    forgetting = forgetIn[0] != '\0';
    pthread_mutex_unlock(&lock);
}

static void forgetBeforeOpen(int folderFd, const char *name, int flags)
{
    if (!forgetting || (flags & (O_PATH | O_DIRECTORY)) || !name || strchr(name, '/'))
        return;
    const int saved = errno;
    char link[64], path[4096], wanted[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", folderFd);
    const ssize_t n = folderFd >= 0 ? readlink(link, path, sizeof path - 1) : -1;
    path[n > 0 ? n : 0] = '\0';
    pthread_mutex_lock(&lock);
    snprintf(wanted, sizeof wanted, "%s", forgetIn);
    pthread_mutex_unlock(&lock);
    if (n > 0 && strcmp(path, wanted) == 0) {
        // Not through openat: that is this very function.
        const int fd =
            int(syscall(SYS_openat, AT_FDCWD, "/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC));
        if (fd >= 0) {
            if (write(fd, "2", 1) != 1) {
                // not root: nothing forgotten, the test finds that out itself
            }
            close(fd);
        }
    }
    errno = saved;
}

static int modeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}

#define VANTOREL_OPENAT(symbol)                                                                    \
    int symbol(int folderFd, const char *name, int flags, ...)                                     \
    {                                                                                              \
        static int (*real)(int, const char *, int, ...);                                           \
        if (!real)                                                                                 \
            real =                                                                                 \
                reinterpret_cast<int (*)(int, const char *, int, ...)>(dlsym(RTLD_NEXT, #symbol)); \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        const int mode = modeOf(flags, args);                                                      \
        va_end(args);                                                                              \
        forgetBeforeOpen(folderFd, name, flags);                                                   \
        return real(folderFd, name, flags, mode);                                                  \
    }
VANTOREL_OPENAT(openat)
VANTOREL_OPENAT(openat64)
#undef VANTOREL_OPENAT

// Where the build fortifies its calls, they come here.
#define VANTOREL_OPENAT_2(symbol)                                                                  \
    int symbol(int folderFd, const char *name, int flags)                                          \
    {                                                                                              \
        static int (*real)(int, const char *, int);                                                \
        if (!real)                                                                                 \
            real = reinterpret_cast<int (*)(int, const char *, int)>(dlsym(RTLD_NEXT, #symbol));   \
        forgetBeforeOpen(folderFd, name, flags);                                                   \
        return real(folderFd, name, flags);                                                        \
    }
VANTOREL_OPENAT_2(__openat_2)
VANTOREL_OPENAT_2(__openat64_2)
#undef VANTOREL_OPENAT_2

} // extern "C"
