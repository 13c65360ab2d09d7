// The start-up baseline: a bare window shown, then the process ends.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(1024, 700);
    window.show();
    return 0;
}
