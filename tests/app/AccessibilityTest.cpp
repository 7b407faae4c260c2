/*
 * Reads both windows the way a screen reader would, through Qt's accessibility interfaces, and
 * checks names, descriptions, values and states. The fixture builds a whole Program for each test,
 * with a temporary snapshot folder, recorded messages and a manual audio backend. Tests change
 * state through the panels' controls and read it back from interfaces that FindAccessible looks up
 * by accessible name, so changing such a name means changing the lookup here too.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QScrollBar>
#include <QTemporaryDir>

#include "AccessibleTree.h"
#include "app/Form1.h"
#include "app/Program.h"
#include "generator/Form2.h"
#include "platform/SpinEdit.h"
#include "support/Fakes.h"

namespace earsight {
namespace {

using testing::FindAccessible;

class Accessible : public ::testing::Test {
 protected:
  static ProgramOptions Options(const QTemporaryDir& dir, MessageSink* messages) {
    ProgramOptions options;
    options.snapshotDir = dir.path();
    options.persistentVolume = false;
    options.messages = messages;
    // Options is static and has no fixture object to reach into, so the backend it points to is a
    // static member, shared by the tests of this fixture.
    options.audioBackend = &audio;
    return options;
  }
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  inline static testing::ManualAudioBackend audio;
  // Must stay the last member: its initializer uses dir and messages, and members are destroyed in
  // reverse order, so both outlive the program that points to them.
  Program program{Options(dir, &messages)};
};

// Every widget the windows build (not Qt's own inner parts) speaks to a screen
// reader with a name and an explanation.
TEST_F(Accessible, EveryControlOfBothWindowsHasANameAndADescription) {
  int checked = 0;
  for (QWidget* window : {static_cast<QWidget*>(program.form1), static_cast<QWidget*>(program.form2)}) {
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren returns descendants without the window itself, which needs a name and a
    // description as well.
    widgets.prepend(window);
    for (QWidget* w : widgets) {
      const QString object = w->objectName();
      // Widgets without an object name are passed over together with Qt's inner parts, so a new
      // control needs an object name to be covered here.
      if (object.isEmpty() || object.startsWith(QLatin1String("qt_"))) continue;
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
      ASSERT_NE(iface, nullptr) << object.toStdString();
      EXPECT_FALSE(iface->text(QAccessible::Name).trimmed().isEmpty()) << object.toStdString();
      // The interface's name can fall back on visible text such as a button's caption; this asks
      // for a name set on the widget itself.
      EXPECT_FALSE(w->accessibleName().trimmed().isEmpty()) << object.toStdString();
      EXPECT_FALSE(iface->text(QAccessible::Description).trimmed().isEmpty()) << object.toStdString();
      ++checked;
    }
  }
  EXPECT_GE(checked, 40);  // both windows' controls were really walked
}

TEST_F(Accessible, ChartsAndCanvasSayWhatTheyShow) {
  // The last field is a fragment matched with its case, so the rest of a description can be
  // reworded freely.
  const struct {
    QWidget* window;
    const char* name;
    const char* mentions;
  } rows[] = {
      {program.form1, "earsight main window", "camera preview"},
      {program.form1, "Analysis chart", "seven bands"},
      {program.form2, "Pulse chart", "left"},
  };
  for (const auto& row : rows) {
    QAccessibleInterface* iface = FindAccessible(row.window, QLatin1String(row.name));
    ASSERT_NE(iface, nullptr) << row.name;
    EXPECT_TRUE(iface->text(QAccessible::Description).contains(QLatin1String(row.mentions))) << row.name;
  }
}

// The values a screen reader announces follow the program's own state.
TEST_F(Accessible, ControlsReportTheirValues) {
  program.form1->show();
  QCoreApplication::processEvents();
  program.guard.Run([&] {
    program.panel.DDSpinEdit2.SetValue(150);
    program.panel.ScrollBar1.SetPosition(70);
    // Index 1 is the entry read back below as the Trams mode, and index 1 of rgL is Sine.
    program.panel.ComboBox1.SetItemIndex(1);
    program.generatorPanel.rgL.SetItemIndex(1);
  });

  QAccessibleInterface* step = FindAccessible(program.form1, QStringLiteral("Time step, milliseconds"));
  ASSERT_NE(step, nullptr);
  // Interfaces without a numeric value return null here, so this is asserted before the pointer is
  // used.
  ASSERT_NE(step->valueInterface(), nullptr);
  EXPECT_EQ(step->valueInterface()->currentValue().toDouble(), 150.0);
  EXPECT_EQ(step->text(QAccessible::Value).trimmed(), QStringLiteral("150"));

  QAccessibleInterface* balance = FindAccessible(program.form1, QStringLiteral("Balance"));
  ASSERT_NE(balance, nullptr);
  EXPECT_EQ(balance->valueInterface()->currentValue().toInt(), 70);

  QAccessibleInterface* mode = FindAccessible(program.form1, QStringLiteral("Analysis mode"));
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->text(QAccessible::Value), QStringLiteral("Trams (2 halves of contrast)"));

  QAccessibleInterface* volume = FindAccessible(program.form1, QStringLiteral("Volume"));
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->valueInterface()->maximumValue().toDouble(), 65535.0);

  QAccessibleInterface* shape = FindAccessible(program.form2, QStringLiteral("First song waveform"));
  ASSERT_NE(shape, nullptr);
  EXPECT_TRUE(shape->text(QAccessible::Description).startsWith(QLatin1String("Now Sine."))) << shape->text(QAccessible::Description).toStdString();
  // Searched under the group rather than the window, so that a Sine button belonging to another
  // group cannot be found by mistake.
  QAccessibleInterface* sine = FindAccessible(shape, QStringLiteral("Sine"));
  ASSERT_NE(sine, nullptr);
  EXPECT_TRUE(sine->state().checked);
  EXPECT_FALSE(FindAccessible(shape, QStringLiteral("Square"))->state().checked);
}

TEST_F(Accessible, CaptionsThatCarryStateAreInTheDescription) {
  QAccessibleInterface* run = FindAccessible(program.form1, QStringLiteral("Repeating run"));
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(run->text(QAccessible::Description).startsWith(QLatin1String("Shows Start.")));
  program.guard.Run([&] { program.panel.Button1.SetCaption(QStringLiteral("Stop")); });
  // The interface fetched before the caption changed is read again, so the description has to
  // follow the caption without a new lookup.
  EXPECT_TRUE(run->text(QAccessible::Description).startsWith(QLatin1String("Shows Stop.")));
  // The shortcut is named where both sighted and blind keyboard users look.
  EXPECT_TRUE(run->text(QAccessible::Description).contains(QLatin1String("F6")));
  EXPECT_EQ(static_cast<QWidget*>(run->object())->toolTip(), QStringLiteral("F6"));
}

}  // namespace
}  // namespace earsight
