/*
 * Checks that widgets and the models bound to them stay in step in both directions. A test builds
 * a model and its widget on the fixture's window, acts on one of the two, and compares the other,
 * the handler calls or the focus. Exceptions from handlers go through the shared guard to the
 * recorded messages, where a test can read them.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "core/Errors.h"
#include "support/Fakes.h"
#include "widgets/AccessibleWidgets.h"
#include "widgets/ControlViews.h"
#include "widgets/SpinEdit.h"

namespace earsight {
namespace {

// The widgets drive the same models as the program, so a user's keystrokes and
// clicks raise the same handlers under the same rules.
class ControlViews : public ::testing::Test {
 protected:
  // The guard is built on the messages and so comes after them; the window, declared last, is
  // destroyed first, along with its child widgets.
  testing::RecordingMessages messages;
  EventGuard guard{messages};
  QWidget window;
};

TEST_F(ControlViews, ArrowKeysStepAndProgramSettingUpdatesTheText) {
  SpinFieldModel volume({0, 65535, 2000, 0, false, 2});
  auto* edit = new SpinEdit(volume, guard, &window);
  window.show();
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(edit->lineEdit()->text(), QStringLiteral("2000"));
  // Set on the model, without a key: the edit must follow by itself, and the leading space is part
  // of the expected text.
  volume.SetValue(0);
  EXPECT_EQ(edit->lineEdit()->text(), QStringLiteral(" 0"));
}

TEST_F(ControlViews, RadioClickOnCheckedButtonRunsNothing) {
  RadioGroupModel shape({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 2);
  int clicks = 0;
  shape.OnClick = [&] { ++clicks; };
  // On the stack despite its parent: the box is destroyed before the window and leaves its list of
  // children, so it is not deleted twice.
  RadioGroupBox box(shape, guard, QStringLiteral("Shape"), &window);
  box.setGeometry(0, 0, 218, 80);
  window.show();
  // Button 2 is checked from the start, so this click changes nothing and must not reach OnClick.
  QTest::mouseClick(box.Button(2), Qt::LeftButton, {}, QPoint(6, 9));
  EXPECT_EQ(clicks, 0);
  QTest::mouseClick(box.Button(0), Qt::LeftButton, {}, QPoint(6, 9));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(shape.ItemIndex(), 0);
  // An index of -1 must clear the whole group, a state that clicking exclusive buttons cannot
  // bring about.
  shape.SetItemIndex(-1);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(box.Button(i)->isChecked());
}

TEST_F(ControlViews, ErrorsRaisedByAHandlerReachTheErrorBox) {
  ScrollBarModel model(0, 100, 50);
  model.OnChange = [] { throw AppError(QStringLiteral("no way")); };
  auto* bar = new QScrollBar(Qt::Horizontal, &window);
  Bind(model, guard, bar);
  // The signal runs the handler within this call. The exception must stop at the guard, and the
  // new position stays although the handler failed.
  bar->setValue(60);
  EXPECT_EQ(model.Position(), 60);
  // The handler's text has no full stop; the message shown has one.
  EXPECT_EQ(messages.errors, QStringList{QStringLiteral("no way.")});
}

TEST_F(ControlViews, EditableComboTypingSelectsNoItem) {
  ComboModel model({QStringLiteral("one"), QStringLiteral("two")}, 1);
  auto* combo = new QComboBox(&window);
  combo->setEditable(true);
  Bind(model, guard, combo);
  EXPECT_EQ(combo->currentText(), QStringLiteral("two"));
  window.show();
  // Selected so that the x replaces "two"; the result matches no item, hence the index -1 below.
  combo->lineEdit()->selectAll();
  QTest::keyClicks(combo->lineEdit(), QStringLiteral("x"));
  EXPECT_EQ(model.ItemIndex(), -1);
  model.SetItemIndex(0);
  EXPECT_EQ(combo->currentText(), QStringLiteral("one"));
}

// As in a desktop's radio groups: Tab stops on the checked button only, and the
// arrows check the next or previous one, round the group, as a click would.
TEST_F(ControlViews, RadioGroupTabsToTheCheckedButtonAndArrowsChoose) {
  RadioGroupModel shape({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 2);
  int clicks = 0;
  shape.OnClick = [&] { ++clicks; };
  auto* before = new QLineEdit(&window);
  auto* box = new RadioGroupBox(shape, guard, QStringLiteral("Shape"), &window);
  box->setGeometry(0, 30, 218, 80);
  // Tab follows the order of creation by default, so this field must be created after the box to
  // be the stop behind it.
  auto* after = new QLineEdit(&window);
  after->move(0, 120);
  window.show();
  window.activateWindow();
  // Widgets get the keyboard focus only in an active window, so the focus checks below would mean
  // nothing without this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  before->setFocus();
  QTest::keyClick(before, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), box->Button(2));
  const struct {
    Qt::Key key;
    int index;
  } steps[] = {{Qt::Key_Up, 1}, {Qt::Key_Left, 0}, {Qt::Key_Up, 2}, {Qt::Key_Down, 0}, {Qt::Key_Right, 1}};
  // From button 2, Up and Left go to 1 and 0, the next Up wraps to 2, Down wraps back to 0, and
  // Right ends at 1.
  for (const auto& step : steps) {
    QTest::keyClick(QApplication::focusWidget(), step.key);
    EXPECT_EQ(shape.ItemIndex(), step.index) << step.key;
    EXPECT_TRUE(box->Button(step.index)->isChecked()) << step.key;
    EXPECT_EQ(QApplication::focusWidget(), box->Button(step.index)) << step.key;
  }
  // One click for each of the five arrow keys; entering the group with Tab added none.
  EXPECT_EQ(clicks, 5);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), after);
  // Going backwards also lands on the checked button, now 1, and not on the group's last.
  QTest::keyClick(after, Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), box->Button(1));
}

// Entering the field selects its text, also after a key chose another item
// under the focus, so that typing replaces the item's text (and, typed, leaves
// no item selected).
TEST_F(ControlViews, EditableComboTypingReplacesTheText) {
  ComboModel model({QStringLiteral("one"), QStringLiteral("two")}, 1);
  auto* before = new QLineEdit(&window);
  auto* combo = new EditableComboBox(&window);
  combo->move(0, 30);
  Bind(model, guard, combo);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  before->setFocus();
  // Enters by key, not with setFocus, because Qt tells the reason for a focus change and a line
  // edit selects its text on Tab.
  QTest::keyClick(before, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), combo);
  QTest::keyClicks(combo, QStringLiteral("x"));
  EXPECT_EQ(model.Text(), QStringLiteral("x"));
  EXPECT_EQ(model.ItemIndex(), -1);
  // Changes the text while the field has the focus: unless "one" is selected anew, the y would be
  // added to it instead of replacing it.
  model.SetItemIndex(0);
  QTest::keyClicks(combo, QStringLiteral("y"));
  EXPECT_EQ(model.Text(), QStringLiteral("y"));
}

}  // namespace
}  // namespace earsight
