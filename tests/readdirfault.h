// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <climits>
#include <cstdlib>
#include <dlfcn.h>

// A folder's full path without links, as the injector compares them; as
// given where it cannot be resolved.
inline QByteArray withoutLinks(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    char resolved[PATH_MAX];
    return realpath(path.constData(), resolved) ? QByteArray(resolved) : path;
}

// A folder whose reading fails with EIO after `after` entries, for as long as
// this lives; through the preloaded injector (faults/readdirfault.cpp).
class ReaddirFault
{
public:
    ReaddirFault(const QString &folder, int after)
    {
        set()(withoutLinks(folder).constData(), after);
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

// The listings of each folder since this was made, as the preloaded injector
// counts them: one per stream that began reading a folder.
class ListingCount
{
public:
    ListingCount()
    {
        if (start())
            start()();
    }
    // -1 where the injector lost count.
    long of(const QString &folder) const
    {
        if (!listings())
            return -1;
        return listings()(withoutLinks(folder).constData());
    }
    static bool available() { return start() && listings(); }

private:
    using Start = void (*)();
    using Listings = long (*)(const char *);
    static Start start()
    {
        return reinterpret_cast<Start>(dlsym(RTLD_DEFAULT, "vantorel_readdir_count_start"));
    }
    static Listings listings()
    {
        return reinterpret_cast<Listings>(dlsym(RTLD_DEFAULT, "vantorel_readdir_listings"));
    }
};

// The kernel made to forget the files of a folder just before each is opened
// (by a name within the folder open), for as long as this lives; through the
// preloaded injector. Takes effect only where the caches can be dropped (root).
class ForgetBeforeOpen
{
public:
    explicit ForgetBeforeOpen(const QString &folder) { set()(withoutLinks(folder).constData()); }
    ~ForgetBeforeOpen() { set()(nullptr); }
    ForgetBeforeOpen(const ForgetBeforeOpen &) = delete;
    ForgetBeforeOpen &operator=(const ForgetBeforeOpen &) = delete;

    static bool available() { return set() != nullptr; }

private:
    using Setter = void (*)(const char *);
    static Setter set()
    {
        return reinterpret_cast<Setter>(dlsym(RTLD_DEFAULT, "vantorel_forget_before_open_set"));
    }
};
