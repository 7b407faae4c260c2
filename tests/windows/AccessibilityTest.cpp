/*
 * Drives a whole Program with a fake audio backend and recorded messages, and reads its two
 * windows back through Qt's accessibility interfaces, as a screen reader would. The tests change
 * the program's models inside the session's Guarded call, then look up objects by accessible name
 * and compare their names, values, states and descriptions. Others compare pictures of a control
 * with and without the focus, count the accessibility events raised in a window, or walk the tree
 * of objects from each window down.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QHash>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <utility>

#include "windows/Program.h"
#include "support/AccessibleTree.h"
#include "support/Fakes.h"
#include "widgets/SpinEdit.h"
#include "windows/Form1.h"
#include "windows/Form2.h"

namespace earsight {
namespace {

using testing::FindAccessible;

// Members are built in the order they stand and destroyed in reverse: the options take the
// directory's path and the address of messages, so both must be declared before program.
class Accessible : public ::testing::Test {
 protected:
  // Runs while program is still being initialised, so it is static and gets the members it needs
  // as arguments.
  static ProgramOptions Options(const QTemporaryDir& dir, MessageSink* messages) {
    ProgramOptions options;
    options.snapshotDir = dir.path();
    options.persistentVolume = false;
    options.messages = messages;
    options.audioBackend = &audio;
    return options;
  }
  QTemporaryDir dir;
  testing::RecordingMessages messages;
  // Static, so that the static Options can name it; the tests of this fixture share it, and it
  // outlives each test's program.
  inline static testing::ManualAudioBackend audio;
  Program program{Options(dir, &messages)};
};

// Every widget the windows build (not Qt's own inner parts) speaks to a screen
// reader with a name and an explanation.
TEST_F(Accessible, EveryControlOfBothWindowsHasANameAndADescription) {
  int checked = 0;
  for (QWidget* window : {static_cast<QWidget*>(program.form1()), static_cast<QWidget*>(program.form2())}) {
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren goes down through all levels but leaves out the window itself.
    widgets.prepend(window);
    for (QWidget* w : widgets) {
      const QString object = w->objectName();
      // A widget without an object name is passed over too, so a new control has to be given one
      // to be covered here.
      if (object.isEmpty() || object.startsWith(QLatin1String("qt_"))) continue;
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
      ASSERT_NE(iface, nullptr) << object.toStdString();
      EXPECT_FALSE(iface->text(QAccessible::Name).trimmed().isEmpty()) << object.toStdString();
      // The interface can fall back on a visible caption for the name; this asks for a name set on
      // the widget itself.
      EXPECT_FALSE(w->accessibleName().trimmed().isEmpty()) << object.toStdString();
      EXPECT_FALSE(iface->text(QAccessible::Description).trimmed().isEmpty()) << object.toStdString();
      ++checked;
    }
  }
  EXPECT_GE(checked, 40);  // both windows' controls were really walked
}

TEST_F(Accessible, ChartsAndCanvasSayWhatTheyShow) {
  const struct {
    QWidget* window;
    const char* name;
    const char* mentions;
  } rows[] = {
      {program.form1(), "earsight main window", "camera preview"},
      {program.form1(), "Analysis chart", "seven bands"},
      {program.form2(), "Pulse chart", "left"},
  };
  for (const auto& row : rows) {
    // The lookup goes by accessible name, so renaming one of these objects means changing its row
    // as well.
    QAccessibleInterface* iface = FindAccessible(row.window, QLatin1String(row.name));
    ASSERT_NE(iface, nullptr) << row.name;
    EXPECT_TRUE(iface->text(QAccessible::Description).contains(QLatin1String(row.mentions))) << row.name;
  }
}

// The values a screen reader announces follow the program's own state.
TEST_F(Accessible, ControlsReportTheirValues) {
  program.form1()->show();
  QCoreApplication::processEvents();
  // The models are set here but the widgets are read below, with no event processing between, so
  // the views must be up to date by the time Guarded returns.
  program.session().Guarded([&] {
    program.panel().DDSpinEdit2.SetValue(150);
    program.panel().ScrollBar1.SetPosition(70);
    program.panel().ComboBox1.SetItemIndex(1);
    program.session().generatorPanel().rgL.SetItemIndex(1);
  });

  QAccessibleInterface* step = FindAccessible(program.form1(), QStringLiteral("Time step, milliseconds"));
  ASSERT_NE(step, nullptr);
  ASSERT_NE(step->valueInterface(), nullptr);
  EXPECT_EQ(step->valueInterface()->currentValue().toDouble(), 150.0);
  // Trimmed because a spin field may pad its text on the left to a fixed width.
  EXPECT_EQ(step->text(QAccessible::Value).trimmed(), QStringLiteral("150"));

  QAccessibleInterface* balance = FindAccessible(program.form1(), QStringLiteral("Balance"));
  ASSERT_NE(balance, nullptr);
  EXPECT_EQ(balance->valueInterface()->currentValue().toInt(), 70);

  QAccessibleInterface* mode = FindAccessible(program.form1(), QStringLiteral("Analysis mode"));
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->text(QAccessible::Value), QStringLiteral("Trams (2 halves of contrast)"));

  QAccessibleInterface* volume = FindAccessible(program.form1(), QStringLiteral("Volume"));
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->valueInterface()->maximumValue().toDouble(), 65535.0);

  QAccessibleInterface* shape = FindAccessible(program.form2(), QStringLiteral("First song waveform"));
  ASSERT_NE(shape, nullptr);
  EXPECT_TRUE(shape->text(QAccessible::Description).startsWith(QLatin1String("Now Sine."))) << shape->text(QAccessible::Description).toStdString();
  // Searched for within the group, not the window, so that a button of the same name elsewhere
  // cannot answer for it.
  QAccessibleInterface* sine = FindAccessible(shape, QStringLiteral("Sine"));
  ASSERT_NE(sine, nullptr);
  EXPECT_TRUE(sine->state().checked);
  EXPECT_FALSE(FindAccessible(shape, QStringLiteral("Square"))->state().checked);
}

// A screen reader hears a caption that carries state change as a new name.
TEST_F(Accessible, ButtonsAreNamedAfterTheirCaption) {
  // A button's name is its caption followed by a phrase, and the phrase may change with the
  // caption: Button2 goes from "Once, single acquisition" to "Stop, the tram sound".
  const struct {
    QWidget* window;
    CaptionModel* caption;
    const char* before;
    const char* to;
    const char* after;
    const char* key;
  } rows[] = {
      {program.form1(), &program.panel().Button1, "Start, repeating run", "Stop", "Stop, repeating run", "F6"},
      {program.form1(), &program.panel().Button2, "Once, single acquisition", "Stop", "Stop, the tram sound", "F5"},
      {program.form2(), &program.session().generatorPanel().btnPlay, "Play, sound generator", "Stop",
       "Stop, sound generator", "Ctrl+P"},
  };
  for (const auto& row : rows) {
    // Fetched once under the old name and asked again after the change: the same object has to
    // take the new name, not be replaced by another.
    QAccessibleInterface* button = FindAccessible(row.window, QLatin1String(row.before));
    ASSERT_NE(button, nullptr) << row.before;
    program.session().Guarded([&] { row.caption->SetCaption(QLatin1String(row.to)); });
    EXPECT_EQ(button->text(QAccessible::Name), QLatin1String(row.after));
    // The shortcut is named where both sighted and blind keyboard users look.
    EXPECT_TRUE(button->text(QAccessible::Description).contains(QLatin1String(row.key))) << row.after;
    EXPECT_EQ(static_cast<QWidget*>(button->object())->toolTip(), QLatin1String(row.key));
  }
}

// Those who see the screen find the focus by a frame around it, in both windows.
TEST_F(Accessible, TheFocusedControlIsFramed) {
  program.Show();
  // Opens the second window, whose controls are in the rows too.
  program.Button3Click();
  const struct {
    QWidget* window;
    const char* control;
    const char* elsewhere;  // far from the control
  } rows[] = {
      {program.form1(), "Chart1", "Button1"},     {program.form1(), "StatusLine", "Button1"},
      {program.form1(), "ScrollBar1", "Button3"}, {program.form2(), "Chart1", "DDSpinEdit1"},
      {program.form2(), "btnPlay", "DDSpinEdit1"}, {program.form2(), "seLfreq", "DDSpinEdit1"},
  };
  for (const auto& row : rows) {
    row.window->activateWindow();
    // A widget gets the keyboard focus only in the active window, so setFocus would have no
    // visible effect before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(row.window));
    auto* control = row.window->findChild<QWidget*>(QLatin1String(row.control));
    auto* elsewhere = row.window->findChild<QWidget*>(QLatin1String(row.elsewhere));
    ASSERT_TRUE(control != nullptr && elsewhere != nullptr) << row.control;
    // The control's rectangle in window coordinates, 3 pixels wider on each side to take in a
    // frame drawn outside it: a 100x30 control at (10, 20) gives 106x36 at (7, 17).
    const QRect around = QRect(control->mapTo(row.window, QPoint(0, 0)), control->size()).adjusted(-3, -3, 3, 3);
    // Moves the focus away first, since the control may already have it and the reference picture
    // must show it without. The other control stands far off so that its own frame stays out of
    // the picture.
    elsewhere->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage unfocused = row.window->grab(around).toImage();
    control->setFocus(Qt::TabFocusReason);
    // Grabbed again until it differs, as the frame may be painted some time after the focus moves;
    // any changed pixel within the rectangle is enough.
    EXPECT_TRUE(QTest::qWaitFor([&] { return row.window->grab(around).toImage() != unfocused; }, 5000)) << row.control;
  }
}

// Counts the notifications for assistive technology raised inside one window,
// in all and for each named widget they come from or from within.
class WindowEvents {
 public:
  // The state is cleared before the handler goes in, so that counting starts from zero. That state
  // is shared by all instances, so two must not live at once: the second would wipe the first
  // one's counts and take over its window.
  explicit WindowEvents(QWidget* window) {
    window_ = window;
    total_ = 0;
    counts_.clear();
    previous_ = QAccessible::installUpdateHandler(Record);
  }
  ~WindowEvents() { QAccessible::installUpdateHandler(previous_); }
  // A name no event came from gives 0.
  int Of(const char* name) const { return counts_.value(QLatin1String(name)); }
  int Total() const { return total_; }

 private:
  // Qt takes a plain function as the handler, which carries no object with it; hence the static
  // members it writes to.
  static void Record(QAccessibleEvent* event) {
    QObject* object = event->object();
    // An event may carry an interface in place of an object, so the object is then taken from the
    // interface.
    if (object == nullptr && event->accessibleInterface() != nullptr) object = event->accessibleInterface()->object();
    auto* widget = qobject_cast<QWidget*>(object);
    // Drops events of objects that are not widgets and those of other windows.
    if (widget == nullptr || (widget != window_ && !window_->isAncestorOf(widget))) return;
    ++total_;
    // Credits each named widget from the source up to the window, so an event from a spin field's
    // inner editor counts for the field as well. One event adds 1 to the total but may add to
    // several names; one from the window itself adds to the total alone.
    for (QWidget* w = widget; w != nullptr && w != window_; w = w->parentWidget())
      if (!w->objectName().isEmpty()) ++counts_[w->objectName()];
  }
  static inline QWidget* window_ = nullptr;
  static inline int total_ = 0;
  static inline QHash<QString, int> counts_;
  QAccessible::UpdateHandler previous_ = nullptr;
};

// The bird mode sets the generator's six fields for each of seven bands, frame
// after frame: nothing of that may reach a screen reader, with the window
// hidden or shown. What the user does to the fields is told.
TEST_F(Accessible, CueDrivenFieldsStayQuietTheUsersChangesSpeak) {
  GeneratorPanel& generator = program.session().generatorPanel();
  const struct {
    const char* name;
    SpinFieldModel* field;
  } fields[] = {{"seLfreq", &generator.seLfreq}, {"seRfreq", &generator.seRfreq}, {"se1LLev", &generator.se1LLev},
                {"se1RLev", &generator.se1RLev}, {"se2LLev", &generator.se2LLev}, {"se2RLev", &generator.se2RLev}};
  // Field f gets first + 10 * band + f, so setBands(1000, by) leaves seLfreq at 1000 + 70 + 0 =
  // 1070 and se2RLev at 1000 + 70 + 5 = 1075. Each value differs from the one before it, so every
  // call is a real change, and all lie within the fields' ranges, so none is clamped.
  auto setBands = [&](int first, ChangedBy by) {
    for (int band = 1; band <= 7; ++band) {
      // One guarded call for each band, as separate events would be, not one for the whole sweep.
      program.session().Guarded([&] {
        for (size_t f = 0; f < std::size(fields); ++f)
          fields[f].field->SetValue(first + band * 10 + static_cast<int>(f), by);
        // The last band gives 7 % 3 = 1, which is Sine; the descriptions below rely on it.
        generator.rgL.SetItemIndex(band % 3, by);
      });
    }
  };

  ASSERT_FALSE(program.form2()->isVisible());
  // Qt hands events to an update handler only while accessibility is active:
  // on the AT-SPI bus (scripts/with-accessibility-bus.sh) once Qt's bridge has
  // connected; offscreen never, and then only the values are checked.
  if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
    (void)QTest::qWaitFor([] { return QAccessible::isActive(); }, 20000);
  // When this is false the checks for zero events hold trivially, and the test ends as skipped.
  const bool active = QAccessible::isActive();
  for (ChangedBy by : {ChangedBy::Program, ChangedBy::User}) {
    // Made anew in each pass, so the counts start from zero for each kind of change.
    const WindowEvents events(program.form2());
    setBands(1000, by);
    EXPECT_EQ(events.Total(), 0) << "hidden";
  }
  // Hidden, the fields were still kept current.
  QAccessibleInterface* frequency = FindAccessible(program.form2(), QStringLiteral("First song frequency, hertz"));
  ASSERT_NE(frequency, nullptr);
  EXPECT_EQ(frequency->text(QAccessible::Value).trimmed(), QStringLiteral("1070"));
  QAccessibleInterface* level = FindAccessible(program.form2(), QStringLiteral("Second song right level"));
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->text(QAccessible::Value).trimmed(), QStringLiteral("1075"));
  QAccessibleInterface* shape = FindAccessible(program.form2(), QStringLiteral("First song waveform"));
  ASSERT_NE(shape, nullptr);
  EXPECT_TRUE(shape->text(QAccessible::Description).startsWith(QLatin1String("Now Sine.")))
      << shape->text(QAccessible::Description).toStdString();

  program.form2()->show();
  // Lets the events of the window's opening go by before the next recorder starts counting.
  QCoreApplication::processEvents();
  {
    const WindowEvents events(program.form2());
    setBands(2000, ChangedBy::Program);
    EXPECT_EQ(events.Total(), 0) << "shown, set by the program";
  }
  EXPECT_EQ(frequency->text(QAccessible::Value).trimmed(), QStringLiteral("2070"));
  EXPECT_EQ(level->text(QAccessible::Value).trimmed(), QStringLiteral("2075"));
  EXPECT_TRUE(shape->text(QAccessible::Description).startsWith(QLatin1String("Now Sine.")))
      << shape->text(QAccessible::Description).toStdString();
  {
    const WindowEvents events(program.form2());
    setBands(3000, ChangedBy::User);
    if (active) {
      // More than zero is asked, not an exact number, since one change may raise several events.
      for (const auto& f : fields) EXPECT_GT(events.Of(f.name), 0) << f.name;
      EXPECT_GT(events.Of("rgL"), 0);
    }
  }
  EXPECT_EQ(frequency->text(QAccessible::Value).trimmed(), QStringLiteral("3070"));
  // Comes last so that the values are checked in either case; a failure above still counts as a
  // failure.
  if (!active) GTEST_SKIP() << "no screen reader made accessibility active: the event counts were not checked";
}

// What a screen reader walks through: no object without a name (a combo box's
// inner list and text speak through the combo), no scroll bar that cannot
// scroll, and nothing in Russian in a description, which an English voice
// would spell out letter by letter.
TEST_F(Accessible, TheTreeHoldsNoUnnamedOrIdleObjectsAndOnlyEnglishDescriptions) {
  program.Show();
  program.Button3Click();
  QCoreApplication::processEvents();
  static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04ff}]"));
  int walked = 0;
  // Held in a std::function because the lambda calls itself through the captured variable.
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    ++walked;
    const QString name = node->text(QAccessible::Name);
    const QString description = node->text(QAccessible::Description);
    QAccessibleInterface* parent = node->parent();
    // Excuses the direct children of a combo box alone; the items further down in its list still
    // need names.
    const bool part = parent != nullptr && parent->role() == QAccessible::ComboBox;
    EXPECT_TRUE(part || !name.trimmed().isEmpty()) << "unnamed " << node->role() << " in " << parent->text(QAccessible::Name).toStdString();
    EXPECT_FALSE(description.contains(cyrillic)) << name.toStdString() << ": " << description.toStdString();
    if (node->role() == QAccessible::ScrollBar && node->valueInterface() != nullptr) {
      // Equal ends of the range would mean a bar with nothing to scroll.
      EXPECT_LT(node->valueInterface()->minimumValue().toDouble(), node->valueInterface()->maximumValue().toDouble())
          << name.toStdString();
    }
    for (int i = 0; i < node->childCount(); ++i)
      if (QAccessibleInterface* child = node->child(i)) walk(child);
  };
  for (QWidget* window : {static_cast<QWidget*>(program.form1()), static_cast<QWidget*>(program.form2())})
    walk(QAccessible::queryAccessibleInterface(window));
  // Guards against a tree that comes out almost empty, in which the checks above would pass with
  // little looked at.
  EXPECT_GE(walked, 40);
  // The charts are read by their description alone: their views' parts are not listed.
  for (const auto& [window, chart] : {std::pair{static_cast<QWidget*>(program.form1()), "Analysis chart"},
                                      std::pair{static_cast<QWidget*>(program.form2()), "Pulse chart"}}) {
    QAccessibleInterface* iface = FindAccessible(window, QLatin1String(chart));
    ASSERT_NE(iface, nullptr) << chart;
    EXPECT_EQ(iface->childCount(), 0) << chart;
  }
}

}  // namespace
}  // namespace earsight
