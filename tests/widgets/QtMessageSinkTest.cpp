/*
 * Checks the message boxes QtMessageSink puts up: their number, text, title, icon and the words
 * given to a screen reader. Showing a message does not return until its box is closed, so each
 * test first arms a single-shot timer; its callback runs inside the box's event loop, copies what
 * it sees into locals and accepts the box. The test then continues and compares the copies.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "widgets/QtMessageSink.h"

namespace earsight {
namespace {

// Visibility is tested because a closed box stays among the top-level widgets until it is
// destroyed.
QList<QMessageBox*> OpenBoxes() {
  QList<QMessageBox*> boxes;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) boxes << box;
  return boxes;
}

// A repeating run raising errors while a box is open must not stack boxes.
TEST(QtMessageSink, ShowsOneModalBoxAtATime) {
  QtMessageSink sink(QStringLiteral("earsight"));
  QList<QMessageBox*> seen;
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QTimer::singleShot(50, [&] {
    sink.ShowError(QStringLiteral("second"));  // while the first is open
    // Listed after the second error, so a stacked box would make the size 2.
    seen = OpenBoxes();
    if (!seen.isEmpty()) {
      text = seen[0]->text();
      title = seen[0]->windowTitle();
      icon = seen[0]->icon();
      seen[0]->accept();
    }
  });
  sink.ShowError(QStringLiteral("first."));
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(text, QStringLiteral("first."));
  EXPECT_EQ(title, QStringLiteral("earsight"));
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_TRUE(OpenBoxes().isEmpty());
}

TEST(QtMessageSink, PlainMessageHasNoIcon) {
  QtMessageSink sink(QStringLiteral("earsight"));
  // Starts at the wrong answer, so a callback that finds no box fails the test.
  QMessageBox::Icon icon = QMessageBox::Critical;
  QTimer::singleShot(50, [&] {
    const QList<QMessageBox*> boxes = OpenBoxes();
    if (!boxes.isEmpty()) {
      icon = boxes[0]->icon();
      boxes[0]->accept();
    }
  });
  sink.ShowMessage(QStringLiteral("Ошибка аудиоустройства"));
  EXPECT_EQ(icon, QMessageBox::NoIcon);
}

// The caption is shown as it is; a screen reader is given words it can say.
TEST(QtMessageSink, AScreenReaderReadsTheSpokenWordsOfACaption) {
  QtMessageSink sink(QStringLiteral("earsight"));
  sink.SpokenText = [](const QString& message) {
    return message.startsWith(QStringLiteral("Ошибка")) ? QStringLiteral("No sound output.") : message;
  };
  for (const auto& [message, read] : {std::pair{QStringLiteral("Ошибка аудиоустройства"), QStringLiteral("No sound output.")},
                                      std::pair{QStringLiteral("Cannot open file"), QString()}}) {
    QString shown, accessible;
    QTimer::singleShot(50, [&] {
      const QList<QMessageBox*> boxes = OpenBoxes();
      if (boxes.isEmpty()) return;
      shown = boxes[0]->text();
      // Qt gives this object name to the label that holds a message box's text.
      if (auto* label = boxes[0]->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) accessible = label->accessibleName();
      boxes[0]->accept();
    });
    sink.ShowMessage(message);
    EXPECT_EQ(shown, message);
    EXPECT_EQ(accessible, read) << "an empty name: the label's own text is read";
  }
}

}  // namespace
}  // namespace earsight
