// Test programs run on the offscreen platform, with the user's settings and
// folders redirected to a private test location: in a QApplication where they
// test widgets, else in a QGuiApplication.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <cstdlib>

#ifdef EARSIGHT_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QStandardPaths::setTestModeEnabled(true);
  TestApplication app(argc, argv);
  TestApplication::setApplicationName(QStringLiteral("earsight-tests"));
  TestApplication::setOrganizationName(QStringLiteral("earsight-tests"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
