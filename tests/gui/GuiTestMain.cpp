// The main of every GUI test: an offscreen QApplication with a real font.

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const QFontInfo resolved(QApplication::font());
    if (QFontDatabase::families().isEmpty() || resolved.family().isEmpty()) {
        std::fprintf(stderr, "No font resolved: install fonts-dejavu-core.\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
