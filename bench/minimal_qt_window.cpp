// The baseline of the start-up benchmark: the least a Qt Widgets program does to show a window.
#include <QApplication>
#include <QWidget>

#include "QuitAfterFirstPaint.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(760, 560);
    new QuitAfterFirstPaint(&window);
    window.show();
    return QApplication::exec();
}
