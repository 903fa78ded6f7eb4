// The GUI tests run in one QApplication, off screen unless a platform is asked for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // What the program keeps from one run to the next goes to a folder of this run's own, never
  // to the settings of whoever runs the tests.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QApplication::setOrganizationName(QStringLiteral("kavit-tests"));
  QApplication::setApplicationName(QStringLiteral("kavit-tests"));
  return RUN_ALL_TESTS();
}
