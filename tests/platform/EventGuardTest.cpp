/*
 * Checks how an exception thrown in an event handler becomes one message to the user, and how a
 * canvas stores and reports pixels. EventGuard::Run calls the handler, turns an exception into a
 * false result and hands its text, closed by ErrorBoxText, to the messages object. AfterEvent runs
 * even when the handler failed.
 */
#include <gtest/gtest.h>

#include "platform/Canvas.h"
#include "core/Errors.h"
#include "platform/EventGuard.h"
#include "support/Fakes.h"

namespace earsight {
namespace {

TEST(ErrorBoxText, AddsFullStopOnlyAfterCharactersAboveIt) {
  EXPECT_EQ(ErrorBoxText(QStringLiteral("Invalid floating point operation")),
            QStringLiteral("Invalid floating point operation."));
  EXPECT_EQ(ErrorBoxText(QStringLiteral("Done.")), QStringLiteral("Done."));
  EXPECT_EQ(ErrorBoxText(QStringLiteral("What?")), QStringLiteral("What?."));  // '?' is above '.'
  EXPECT_EQ(ErrorBoxText(QStringLiteral("Stop!")), QStringLiteral("Stop!"));   // '!' is below '.'
  // The last letter is Cyrillic, far above '.' in code order, so it gets the full stop too.
  EXPECT_EQ(ErrorBoxText(QStringLiteral("Ошибка")), QStringLiteral("Ошибка."));
  EXPECT_EQ(ErrorBoxText(QString()), QString());
}

TEST(EventGuard, ErrorEndsTheHandlerAtTheFailingStepAndIsReported) {
  testing::RecordingMessages messages;
  EventGuard guard(messages);
  int refreshed = 0;
  guard.AfterEvent = [&] { ++refreshed; };
  QStringList steps;
  const bool ok = guard.Run([&] {
    steps << QStringLiteral("one");
    throw FloatError(FloatError::Kind::DivisionByZero);
    steps << QStringLiteral("two");
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(steps, QStringList{QStringLiteral("one")});
  EXPECT_EQ(messages.errors, QStringList{QStringLiteral("Floating point division by zero.")});
  EXPECT_EQ(refreshed, 1);
  // An earlier failure leaves no trace: the next handler succeeds and the error count stays at 1.
  EXPECT_TRUE(guard.Run([] {}));
  EXPECT_EQ(messages.errors.size(), 1);
}

TEST(EventGuard, NestedHandlerErrorsReportOnceThroughTheOutermost) {
  testing::RecordingMessages messages;
  EventGuard guard(messages);
  // Both levels use the same guard; reporting at each would put the message in the list twice.
  guard.Run([&] { guard.Run([] { throw AppError(QStringLiteral("inner")); }); });
  EXPECT_EQ(messages.errors, QStringList{QStringLiteral("inner.")});
}

TEST(Canvas, ColoursAreBlueGreenRedWithRedLowest) {
  Canvas canvas(4, 4);
  canvas.SetPixel(1, 2, 0x00112233u);  // blue 0x11, green 0x22, red 0x33
  EXPECT_EQ(canvas.Pixel(1, 2), 0x00112233u);
  EXPECT_EQ(canvas.Image().pixel(1, 2), qRgb(0x33, 0x22, 0x11));
  // Taking the dirty rectangle also resets it, so the second call returns a null one.
  EXPECT_EQ(canvas.TakeDirty(), QRect(1, 2, 1, 1));
  EXPECT_TRUE(canvas.TakeDirty().isNull());
}

}  // namespace
}  // namespace earsight
