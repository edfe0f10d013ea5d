// The main of the headless GUI test programs: an offscreen QApplication (FILEMD5_TEST_PLATFORM
// names another), then every test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "QtForm.h"

int main(int argc, char** argv) {
    // Offscreen, unless a test that needs a display's own behaviour (the clipboard's owner)
    // is run on one.
    qputenv("QT_QPA_PLATFORM", qgetenv("FILEMD5_TEST_PLATFORM").isEmpty() ? "offscreen" : qgetenv("FILEMD5_TEST_PLATFORM"));
    QApplication app(argc, argv);
    QtForm::InstallQtTranslations();  // as the program does
    // The window's settings go to a folder of the tests', never the user's.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
