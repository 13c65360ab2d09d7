// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

// Cuts a fuzzer's bytes into parts at each `separator`, at most `parts` of them.
inline QList<QByteArray> splitInput(const uint8_t *data, size_t size, char separator, int parts)
{
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> result = all.split(separator);
    while (result.size() > parts) {
        result[parts - 1] += separator + result.takeLast();
    }
    while (result.size() < parts)
        result.append(QByteArray());
    return result;
}
