// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"
#include "language.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

namespace
{

// The folder argument as the bytes it was given: a name that is no UTF-8
// must still name its folder.
QByteArray givenBytes(int argc, char *argv[], const QString &decoded)
{
    for (int i = argc - 1; i > 0; --i) {
        if (QString::fromLocal8Bit(argv[i]) == decoded)
            return QByteArray(argv[i]);
    }
    return decoded.toLocal8Bit();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication::setApplicationName(QStringLiteral("Vantorel"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    // The menu entry's name: a Wayland desktop ties the window to its entry
    // and icon by it (the app id).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vantorel.Vantorel"));

    // Read before the window's platform is loaded, so that --help and
    // --version answer on a terminal without a display.
    QStringList folders;
    {
        QCoreApplication commandLine(argc, argv);
        installTranslation(commandLine);
        QCommandLineParser parser;
        parser.setApplicationDescription(QCoreApplication::translate(
            "Vantorel", "列出JPG已删除的RAW文件，并把它们移到回收站。"));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addPositionalArgument(
            QStringLiteral("folder"),
            QCoreApplication::translate("Vantorel", "要打开的JPG目录（一次拍摄）。"),
            QStringLiteral("[FOLDER]"));
        parser.process(commandLine);
        folders = parser.positionalArguments();
        if (folders.size() > 1) {
            std::fprintf(stderr, "Vantorel opens one folder at a time.\n");
            return 2;
        }
    }

    QApplication application(argc, argv);
    installTranslation(application);
    TForm1 window;
    if (!folders.isEmpty())
        window.openGivenFolder(givenBytes(argc, argv, folders.first()));
    window.show();
    return QApplication::exec();
}
