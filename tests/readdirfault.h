// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <dlfcn.h>

// A folder whose reading fails with EIO after `after` entries, for as long as
// this lives; through the preloaded injector (faults/readdirfault.cpp).
class ReaddirFault
{
public:
    ReaddirFault(const QString &folder, int after)
    {
        char resolved[4096];
        const QByteArray path = QFile::encodeName(folder);
        qputenv("VANTOREL_READDIR_FAIL_IN", realpath(path.constData(), resolved) ? resolved : path);
        qputenv("VANTOREL_READDIR_FAIL_AFTER", QByteArray::number(after));
    }
    ~ReaddirFault()
    {
        qunsetenv("VANTOREL_READDIR_FAIL_IN");
        qunsetenv("VANTOREL_READDIR_FAIL_AFTER");
    }
    ReaddirFault(const ReaddirFault &) = delete;
    ReaddirFault &operator=(const ReaddirFault &) = delete;

    // Whether the injector is preloaded; a test without it must skip.
    static bool available() { return dlsym(RTLD_DEFAULT, "vantorel_readdir_fault_loaded"); }
};
