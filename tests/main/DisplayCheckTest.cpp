// The check that runs before the windows open, against a real X server.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

#include "main/DisplayCheck.h"
#include "support/EventLoop.h"
#include "support/FreeDisplay.h"

namespace earsight {
namespace {

TEST(DisplayCheck, AcceptsARunningXServerAndNamesWhatIsWrongOtherwise) {
  const QString display = testing::FreeDisplay();
  ASSERT_FALSE(display.isEmpty());
  const QByteArray name = display.toLatin1();
  QProcess server;
  // -noreset: the server would otherwise reset, refusing connections, whenever its last client has gone.
  server.start(QStringLiteral("Xvfb"),
               {display, QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
  ASSERT_TRUE(server.waitForStarted(10000)) << "Xvfb is one of the packages the tests need";
  const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1);
  ASSERT_TRUE(testing::SpinUntil([&] { return QFileInfo::exists(socket); }, 30000)) << "Xvfb made no socket";

  const struct {
    QByteArray display;
    const char* problem;
  } running[] = {
      {name, ""},
      {name + ".0", ""},
      {name + ".7", "the X server has no such screen"},
      {"no-colon", "not a valid display name"},
      {"", "DISPLAY is not set"},
  };
  for (const auto& c : running)
    EXPECT_EQ(XDisplayProblem(c.display), QLatin1String(c.problem)) << c.display.toStdString();

  server.terminate();
  ASSERT_TRUE(server.waitForFinished(10000));
  EXPECT_EQ(XDisplayProblem(name), QStringLiteral("Connection refused")) << "once the server has gone";
}

}  // namespace
}  // namespace earsight
