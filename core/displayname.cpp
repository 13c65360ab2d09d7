// SPDX-License-Identifier: GPL-3.0-or-later
#include "displayname.h"

#include <QChar>

namespace
{

const char Hex[] = "0123456789ABCDEF";

void appendHexByte(QString &text, unsigned char b)
{
    text.append(u"\\x");
    text.append(QChar(Hex[b >> 4]));
    text.append(QChar(Hex[b & 0xF]));
}

void appendUtf8(QByteArray &bytes, char32_t c);

void appendEscapedCharacter(QString &text, char32_t c)
{
    // \uXXXX holds four digits: above U+FFFF, and below U+0080, the bytes.
    if (c < 0x80 || c > 0xFFFF) {
        QByteArray bytes;
        appendUtf8(bytes, c);
        for (const char b : bytes)
            appendHexByte(text, static_cast<unsigned char>(b));
        return;
    }
    text.append(u"\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        text.append(QChar(Hex[(c >> shift) & 0xF]));
}

// The length of the well-formed UTF-8 sequence at `p` (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when the byte starts none.
int sequenceLength(const unsigned char *p, qsizetype left, char32_t *c)
{
    const unsigned char b = p[0];
    if (b < 0x80) {
        *c = b;
        return 1;
    }
    int n;
    char32_t value;
    char32_t min;
    if ((b & 0xE0) == 0xC0) {
        n = 2, value = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, value = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, value = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *c = value;
    return n;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// The value of `digits` hex digits at text[at], or -1.
int hexAt(QStringView text, qsizetype at, int digits)
{
    if (at + digits > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = hexValue(text[at + i]);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

void appendUtf8(QByteArray &bytes, char32_t c)
{
    if (c < 0x80) {
        bytes.append(char(c));
    } else if (c < 0x800) {
        bytes.append(char(0xC0 | (c >> 6)));
        bytes.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        bytes.append(char(0xE0 | (c >> 12)));
        bytes.append(char(0x80 | ((c >> 6) & 0x3F)));
        bytes.append(char(0x80 | (c & 0x3F)));
    } else {
        bytes.append(char(0xF0 | (c >> 18)));
        bytes.append(char(0x80 | ((c >> 12) & 0x3F)));
        bytes.append(char(0x80 | ((c >> 6) & 0x3F)));
        bytes.append(char(0x80 | (c & 0x3F)));
    }
}

} // namespace

bool isEscapedCharacter(char32_t c)
{
    // Controls, and what a text box changes or draws as nothing or as a
    // blank: format characters (the soft hyphen, zero-width and direction
    // marks, the Arabic letter mark, the BOM), every space but the plain
    // one (no-break, ideographic…), line and paragraph separators, the
    // Hangul fillers, the object replacement character, and the text
    // engine's own non-characters. "IMG_1" with a mark drawn as nothing
    // must not read as "IMG_1".
    if (c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD)
        return true;
    if (c >= 0x80) {
        switch (QChar::category(c)) {
        case QChar::Other_Format:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            break;
        }
    }
    if (c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || c == 0xFFFC)
        return true;
    if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
        (c >= 0x2060 && c <= 0x206F))
        return true;
    if ((c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB))
        return true;
    return (c & 0xFFFE) == 0xFFFE; // U+xxFFFE and U+xxFFFF in every plane
}

void appendDisplayName(QString &text, QByteArrayView name)
{
    const auto *p = reinterpret_cast<const unsigned char *>(name.data());
    const qsizetype size = name.size();
    // Camera names are plain ASCII: those are one widening copy.
    if (showsAsItself(name)) {
        text.append(QLatin1StringView(name.data(), size));
        return;
    }
    for (qsizetype i = 0; i < size;) {
        char32_t c = 0;
        const int n = sequenceLength(p + i, size - i, &c);
        if (n == 0) {
            appendHexByte(text, p[i]);
            ++i;
            continue;
        }
        i += n;
        if (c == u'\\')
            text.append(u"\\\\");
        else if (isEscapedCharacter(c))
            appendEscapedCharacter(text, c);
        else if (c < 0x10000)
            text.append(QChar(char16_t(c)));
        else
            text.append(QChar::fromUcs4(c));
    }
}

bool isShownAs(QByteArrayView name, QStringView text)
{
    if (!showsAsItself(name))
        return displayName(name) == text;
    if (name.size() != text.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (text[i].unicode() != uchar(name[i]))
            return false;
    }
    return true;
}

QString displayName(QByteArrayView name)
{
    QString text;
    appendDisplayName(text, name);
    return text;
}

QByteArray nameFromDisplay(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar kind = text[i + 1];
            if (kind == u'\\') {
                bytes.append('\\');
                i += 2;
                continue;
            }
            if (kind == u'x') {
                const int b = hexAt(text, i + 2, 2);
                if (b >= 0) {
                    bytes.append(char(b));
                    i += 4;
                    continue;
                }
            }
            if (kind == u'u') {
                const int u = hexAt(text, i + 2, 4);
                if (u >= 0) {
                    // A surrogate is no character: like a lone one, it names nothing.
                    if (u >= 0xD800 && u <= 0xDFFF)
                        bytes.append('\0');
                    else
                        appendUtf8(bytes, char32_t(u));
                    i += 6;
                    continue;
                }
            }
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            appendUtf8(bytes, QChar::surrogateToUcs4(c, text[i + 1]));
            i += 2;
            continue;
        }
        // A lone surrogate has no UTF-8 form: it can name no file, so it
        // reads as a NUL, which no name holds, rather than as another character.
        if (c.isSurrogate())
            bytes.append('\0');
        else
            appendUtf8(bytes, char32_t(c.unicode()));
        ++i;
    }
    return bytes;
}
