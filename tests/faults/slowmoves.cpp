// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the program (LD_PRELOAD), this makes each rename take
// VANTOREL_RENAME_DELAY_US microseconds more, as a slow card does: on a
// local disk 2,000 moves are over before a test could kill the program in
// the middle of them. Unset, it changes nothing.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

extern "C" {

static void delay()
{
    static const long us = [] {
        const char *value = getenv("VANTOREL_RENAME_DELAY_US");
        return value ? atol(value) : 0L;
    }();
    if (us > 0)
        usleep(useconds_t(us));
}

__attribute__((visibility("default"))) int renameat2(int fromDir, const char *from, int toDir,
                                                     const char *to, unsigned int flags)
{
    using Real = int (*)(int, const char *, int, const char *, unsigned int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "renameat2"));
    delay();
    return real(fromDir, from, toDir, to, flags);
}
}
