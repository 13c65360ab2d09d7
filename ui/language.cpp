// SPDX-License-Identifier: GPL-3.0-or-later
#include "language.h"

#include <QCoreApplication>
#include <QTranslator>

QString catalogueFor(const QStringList &uiLanguages)
{
    for (const QString &language : uiLanguages) {
        const QString lower = language.toLower();
        if (lower == u"c" || lower == u"posix" || lower.startsWith(u"zh"))
            return {};
        if (lower == u"en" || lower.startsWith(u"en-") || lower.startsWith(u"en_"))
            return QStringLiteral("en");
    }
    return {};
}

QLocale windowLocale()
{
    // The catalogue itself names its locale, so the numbers follow whichever
    // translation is installed, or taken away, at the moment they are written.
    return QLocale(QCoreApplication::translate(
        "Vantorel", "zh_CN", "The locale of this catalogue's language, for its numbers"));
}

bool installTranslation(QCoreApplication &application, const QStringList &uiLanguages)
{
    const QString catalogue = catalogueFor(uiLanguages);
    if (catalogue.isEmpty())
        return false;
    auto *translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral(":/i18n/vantorel_%1.qm").arg(catalogue))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
