// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;

// The window is written in Chinese; an English catalogue goes with it. The
// desktop's languages, most wanted first (QLocale::uiLanguages, from
// LANGUAGE, LC_ALL, LC_MESSAGES, LANG), choose: the first that is Chinese or
// English decides, and the C and POSIX locales mean the program's own
// Chinese. Any other language, having no catalogue, is passed over.
// "en" for the English catalogue; empty for the Chinese of the source.
QString catalogueFor(const QStringList &uiLanguages);

// The locale whose numbers and sizes go with the words the window speaks:
// Chinese (China) for the Chinese of the source, English (United States)
// with the English catalogue; never the desktop's own, whose "57,0 kB" in
// a Chinese sentence would read wrongly. Every message writes numbers by it.
QLocale windowLocale();

// Loads the catalogue the languages ask for into the application (from the
// program's resources). False where the Chinese of the source stays.
bool installTranslation(QCoreApplication &application,
                        const QStringList &uiLanguages = QLocale::system().uiLanguages());
