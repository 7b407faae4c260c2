/*
 * Starts this same test program again with a filter that names only the running test, waits for it
 * up to a limit, and judges it by its exit and its printed summary. It must be called from inside
 * a test, since the filter comes from the current test's info.
 */
#include "ChildTest.h"

#include <QCoreApplication>
#include <QProcess>

namespace earsight::testing {

::testing::AssertionResult PassesInChild(QProcessEnvironment environment, const char* childMark, int limitMs,
                                         QString* output) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  environment.insert(QLatin1String(childMark), QStringLiteral("1"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2")
                   .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
  if (!child.waitForFinished(limitMs)) {
    child.kill();
    child.waitForFinished();
    return ::testing::AssertionFailure() << "the child did not end:\n" << child.readAll().toStdString();
  }
  const QString said = QString::fromLocal8Bit(child.readAll());
  if (output != nullptr) *output = said;
  // A zero exit code is not enough: a filter that matches nothing, or a test that is skipped, also
  // exits with zero but does not print one passed test.
  if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
      said.contains(QStringLiteral("[  PASSED  ] 1 test.")))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << said.toStdString();
}

}  // namespace earsight::testing
