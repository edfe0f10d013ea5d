// The main of the headless GUI test programs: an offscreen QApplication, then every test.
#include <gtest/gtest.h>

#include <QApplication>

#include "QtForm.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QtForm::InstallQtTranslations();  // as the program does
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
