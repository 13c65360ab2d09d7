// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a test or the program (LD_PRELOAD), this makes the reading of
// one folder fail part-way as a failing card or share does: after
// VANTOREL_READDIR_FAIL_AFTER entries of a stream open on the folder
// VANTOREL_READDIR_FAIL_IN (its full path without links), readdir returns
// NULL with errno EIO. Unset, it changes nothing. Both are read at each call,
// so a test can turn the fault on and off as it goes; a test outside the
// process does so with VANTOREL_READDIR_FAIL_WHILE, a file whose being there
// turns the fault on.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern "C" {

// A test asks for this to know the fault can be injected at all.
__attribute__((visibility("default"))) int vantorel_readdir_fault_loaded = 1;

enum { Streams = 256 };
static struct Stream {
    const void *dir;
    long served;
} streams[Streams];
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static int onFailingFolder(const void *dir, int fd)
{
    const char *wanted = getenv("VANTOREL_READDIR_FAIL_IN");
    if (!wanted || !*wanted || !dir)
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
    if (!onFailingFolder(dir, fd))
        return 0;
    const char *after = getenv("VANTOREL_READDIR_FAIL_AFTER");
    const long limit = after ? atol(after) : 0;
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

static void forget(const void *dir)
{
    pthread_mutex_lock(&lock);
    for (int i = 0; i < Streams; ++i) {
        if (streams[i].dir == dir)
            streams[i].dir = nullptr;
    }
    pthread_mutex_unlock(&lock);
}

struct dirent *readdir(DIR *dir)
{
    static struct dirent *(*real)(DIR *);
    if (!real)
        real = reinterpret_cast<dirent *(*)(DIR *)>(dlsym(RTLD_NEXT, "readdir"));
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

} // extern "C"
