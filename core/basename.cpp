// SPDX-License-Identifier: GPL-3.0-or-later
#include "basename.h"

#include <type_traits>

namespace
{

// One pass from the end finds both the name's start and its last dot; this
// runs for every name of a scan.
struct Split {
    // Both fields index the whole path, not the name after its last slash.
    qsizetype nameStart = 0;
    qsizetype dot = -1; // -1: no extension
};

template <typename View> Split split(View path)
{
    Split result;
    // utf16() yields plain char16_t units, so the comparisons with '/' and '.' below work for both
    // view types.
    const auto *chars = [&] {
        if constexpr (std::is_same_v<View, QStringView>)
            return path.utf16();
        else
            return path.data();
    }();
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        // Stopping here keeps a folder's dot out: "a.b/name" gives nameStart 4 and dot -1.
        if (chars[i] == '/') {
            result.nameStart = i + 1;
            break;
        }
        if (chars[i] == '.' && result.dot < 0)
            result.dot = i;
    }
    return result;
}

template <typename View> View baseOf(View fileName)
{
    const Split s = split(fileName);
    // A dot found is never before nameStart, so the length below cannot go negative; ".CR2" gives
    // 0.
    const qsizetype end = s.dot < 0 ? fileName.size() : s.dot;
    return fileName.sliced(s.nameStart, end - s.nameStart);
}

template <typename View> View extensionOf(View fileName)
{
    const Split s = split(fileName);
    // For "name." the slice starts at size(), which sliced() allows, and is empty.
    return s.dot < 0 ? View() : fileName.sliced(s.dot + 1);
}

} // namespace

QStringView baseNameView(QStringView fileName)
{
    return baseOf(fileName);
}

QByteArrayView baseNameView(QByteArrayView fileName)
{
    return baseOf(fileName);
}

QStringView extensionView(QStringView fileName)
{
    return extensionOf(fileName);
}

QByteArrayView extensionView(QByteArrayView fileName)
{
    return extensionOf(fileName);
}
