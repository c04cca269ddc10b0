// The second baseline of the start-up benchmark: a Qt Widgets program with the same kinds of
// parts as the application's first window (a menu bar with two menus, a tab widget with three
// tabs with SVG icons, a label and two buttons), shown at the same size, ending once drawn.
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "QuitAfterFirstPaint.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tessamir.svg")));
    QMainWindow window;
    QMenu* app = window.menuBar()->addMenu(QStringLiteral("Tessamir"));
    app->addAction(QStringLiteral("About"));
    app->addAction(QStringLiteral("Quit"));
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("New Window"));
    file->addAction(QStringLiteral("Close Window"));

    auto* tabs = new QTabWidget(&window);
    tabs->setDocumentMode(true);
    auto* first = new QWidget(tabs);
    auto* column = new QVBoxLayout(first);
    column->addWidget(new QLabel(QStringLiteral("Drop a file above (or choose one)."), first), 1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QPushButton(QStringLiteral("Refresh"), first));
    row->addStretch(1);
    row->addWidget(new QPushButton(QStringLiteral("Copy report"), first));
    column->addLayout(row);
    tabs->addTab(first, QIcon(QStringLiteral(":/icons/wrench-and-screwdriver.svg")), QStringLiteral("Repair"));
    tabs->addTab(new QWidget(tabs), QIcon(QStringLiteral(":/icons/puzzle-piece.svg")), QStringLiteral("Extensions"));
    tabs->addTab(new QWidget(tabs), QIcon(QStringLiteral(":/icons/question-circle.svg")), QStringLiteral("Help"));
    window.setCentralWidget(tabs);

    window.resize(760, 560);
    new QuitAfterFirstPaint(tabs);  // as the application watches its tab container
    window.show();
    return QApplication::exec();
}
