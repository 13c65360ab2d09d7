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
        set()(realpath(path.constData(), resolved) ? resolved : path.constData(), after);
    }
    ~ReaddirFault() { set()(nullptr, 0); }
    ReaddirFault(const ReaddirFault &) = delete;
    ReaddirFault &operator=(const ReaddirFault &) = delete;

    // Whether the injector is preloaded; a test without it must skip.
    static bool available() { return set() != nullptr; }

private:
    using Setter = void (*)(const char *, long);
    static Setter set()
    {
        return reinterpret_cast<Setter>(dlsym(RTLD_DEFAULT, "vantorel_readdir_fault_set"));
    }
};
