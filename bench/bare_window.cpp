// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up baseline: a bare window with one label of Chinese text, in the
// fonts the program's window uses, until it is first drawn.
#include "firstpaint.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(1008, 662);
    auto *label =
        new QLabel(QStringLiteral("使用方法：定位到JPG图像目录，点 “删了哦” 按钮"), &window);
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(12);
    label->setFont(font);
    (new QVBoxLayout(&window))->addWidget(label);
    QuitAfterFirstPaint quit;
    window.installEventFilter(&quit);
    window.show();
    return quit.painted() ? 0 : QApplication::exec();
}
