// SPDX-License-Identifier: GPL-3.0-or-later
#include "givenpath.h"

namespace
{

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%HH" becomes its byte; a '%' that starts no escape is a '%' of the name,
// as a hand-typed address may hold one.
QByteArray percentDecoded(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int high = i + 2 < text.size() && text[i] == '%' ? hexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
        if (low >= 0) {
            out += char(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool isSchemeChar(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// The length of "scheme:" at the start of an address ("smb://…"), else 0.
qsizetype schemeLength(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size() && isSchemeChar(text[i], i == 0))
        ++i;
    return i > 0 && text.sliced(i).startsWith("://") ? i + 1 : 0;
}

} // namespace

GivenPath givenPath(QByteArrayView argument, QByteArrayView localHost)
{
    GivenPath given;
    const bool file = argument.size() >= 5 && argument.first(5).toByteArray().toLower() == "file:";
    if (!file) {
        // An address of another kind (smb://, sftp://) names no folder here;
        // anything else is a path, whatever it holds.
        if (const qsizetype scheme = schemeLength(argument)) {
            given.kind = GivenPath::Kind::OtherHost;
            const QByteArrayView authority = argument.sliced(scheme + 2);
            const qsizetype slash = authority.indexOf('/');
            given.host = percentDecoded(slash < 0 ? authority : authority.first(slash)).toLower();
            if (given.host.isEmpty())
                given.host = argument.first(scheme).toByteArray().toLower();
            return given;
        }
        given.path = argument.toByteArray();
        return given;
    }
    QByteArrayView rest = argument.sliced(5);
    if (rest.startsWith("//")) {
        // file://host/path: the host is this computer, "localhost" or none.
        rest = rest.sliced(2);
        const qsizetype slash = rest.indexOf('/');
        const QByteArray host = percentDecoded(slash < 0 ? rest : rest.first(slash)).toLower();
        if (!host.isEmpty() && host != "localhost" && host != localHost.toByteArray().toLower()) {
            given.kind = GivenPath::Kind::OtherHost;
            given.host = host;
            return given;
        }
        rest = slash < 0 ? QByteArrayView() : rest.sliced(slash);
    }
    // file:/path, as some programs write it; a relative file:path is no address.
    given.path = percentDecoded(rest);
    if (!given.path.startsWith('/') || given.path.contains('\0')) {
        given.kind = GivenPath::Kind::BadAddress;
        given.path.clear();
    }
    return given;
}
