/*
 * Builds the program's windows through Program and checks, against fixed tables, where the
 * controls stand, what they show, how Tab moves between them and how the generator panel feeds the
 * sound parameters. The fixture makes a fresh Program for each test. Controls are looked up by
 * object name with findChild and handed to shared helpers for geometry, text and focus order.
 * Other tests go round the widgets: they set values on the panel objects, then read the sound
 * parameters or the window to see whether the change arrived.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QValueAxis>

#include "windows/Program.h"
#include "support/Fakes.h"
#include "widgets/SpinEdit.h"
#include "windows/Form1.h"
#include "windows/Form2.h"

namespace earsight {
namespace {

// What a control must show: where, how big (0 for "any"), and its text.
struct ControlRow {
  const char* name;
  QRect geometry;  // width/height 0: not fixed
  // Null skips the text check, as for charts and scroll bars, which TextOf has no text for.
  const char* text;
};

// Each cast gives null when the widget is of another kind, so the first match decides. An unlisted
// kind yields an empty string, which would also match a row whose text is "".
QString TextOf(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* s = qobject_cast<SpinEdit*>(w)) return s->lineEdit()->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  return QString();
}

// The lookup searches nested children too, while pos() is relative to the direct parent. Two rows
// may therefore share a rectangle when their controls sit in different containers.
void CheckRows(QWidget* window, const std::vector<ControlRow>& rows) {
  for (const ControlRow& row : rows) {
    auto* w = window->findChild<QWidget*>(QLatin1String(row.name));
    // A fatal failure in a helper returns from the helper alone: the remaining rows are skipped,
    // but the calling test carries on.
    ASSERT_NE(w, nullptr) << row.name;
    EXPECT_EQ(w->pos(), row.geometry.topLeft()) << row.name;
    if (row.geometry.width() > 0) {
      EXPECT_EQ(w->width(), row.geometry.width()) << row.name;
    }
    if (row.geometry.height() > 0) {
      EXPECT_EQ(w->height(), row.geometry.height()) << row.name;
    }
    if (row.text != nullptr) {
      EXPECT_EQ(TextOf(w).toStdString(), row.text) << row.name;
    }
  }
}

// The widgets in the order Tab visits them, starting after `first`.
void CheckTabOrder(QWidget* window, const QStringList& names) {
  // The focus chain is a ring, so the walk ends when it meets a widget it has already stored. The
  // cap of 200 bounds it in any case; a control further along would count as not found. Starting
  // at the first name makes positions grow in Tab order, which needs a non-empty list.
  QList<QWidget*> chain;
  QWidget* w = window->findChild<QWidget*>(names.first());
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 200 && !chain.contains(w); ++i) {
    chain << w;
    w = w->nextInFocusChain();
  }
  // Starting at -1 lets position 0 pass and makes a control that was not found, also -1, fail the
  // comparison below.
  int last = -1;
  for (const QString& name : names) {
    QWidget* target = window->findChild<QWidget*>(name);
    ASSERT_NE(target, nullptr) << name.toStdString();
    while (target->focusProxy() != nullptr) target = target->focusProxy();
    // Where Tab first lands on the control or, for a composite, on a part of it.
    int at = -1;
    // The chain also holds labels, containers and other widgets Tab passes over, so the focus
    // policy must include TabFocus. Visibility and enabled state are not looked at, which lets
    // this work on a window that was never shown.
    for (int i = 0; at < 0 && i < chain.size(); ++i) {
      const bool part = chain[i] == target || target->isAncestorOf(chain[i]);
      if (part && (chain[i]->focusPolicy() & Qt::TabFocus)) at = i;
    }
    // Other widgets may lie between two names; just the order counts. Positions 0, 3, 5 pass,
    // while 0, 5, 3 fail at the third name. Two names landing on the same widget fail as well,
    // since the comparison is strict.
    EXPECT_GT(at, last) << name.toStdString();
    last = at;
  }
}

// Members are built in the order declared and destroyed in reverse. The program must stay last:
// its options take the directory's path and the address of the message recorder, so both have to
// exist before it and outlive it.
class Windows : public ::testing::Test {
 protected:
  // Being static, this can run inside the initializer of program without touching a half-built
  // fixture. It sees the directory and recorder as arguments and the backend as a static member.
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
  // One backend is shared by all tests of the fixture, so whatever state it holds carries over
  // from one test to the next, unlike the other members.
  inline static testing::ManualAudioBackend audio;
  Program program{Options(dir, &messages)};
};

TEST_F(Windows, MainWindowControlsStandWhereTheyShould) {
  Form1* form = program.form1();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("earsight — Form1"));
  EXPECT_EQ(form->pos(), QPoint(137, 46));
  // Room for the preview, the frame at (0, 300) and the band image at (370, 300).
  EXPECT_GE(form->width(), 722);
  // Beyond (370, 300) these bounds leave 722 - 370 = 352 by 588 - 300 = 288 pixels for the band
  // image. They are lower limits only: Chart1 below already reaches down to 632 + 250 = 882.
  EXPECT_GE(form->height(), 588);
  CheckRows(form, {
                      {"Label2", QRect(368, 88, 0, 0), "Time step, ms"},
                      {"DDSpinEdit2", QRect(464, 80, 57, 26), "300"},
                      {"ComboBox1", QRect(368, 128, 289, 0), "7 birds (max&min horisontal gradient)"},
                      {"Button2", QRect(368, 168, 75, 25), "Once"},
                      {"Button1", QRect(368, 200, 75, 25), "Start"},
                      {"Label1", QRect(368, 232, 0, 0), "Volume"},
                      {"DDSpinEdit1", QRect(368, 248, 65, 26), "0"},
                      {"ScrollBar1", QRect(368, 272, 121, 20), nullptr},
                      {"MediaPlayer1", QRect(8, 600, 113, 30), nullptr},
                      {"Button3", QRect(224, 600, 121, 25), "Sound Generator"},
                      {"Chart1", QRect(8, 632, 400, 250), nullptr},
                  });
  auto* combo = form->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
  // Three item texts are compared below. The fourth is covered by the ComboBox1 row above, because
  // the current index is 3 and an editable box reports its edit text as the current text.
  ASSERT_EQ(combo->count(), 4);
  EXPECT_EQ(combo->itemText(0), QStringLiteral("Trams (2 halves of brightness)"));
  EXPECT_EQ(combo->itemText(1), QStringLiteral("Trams (2 halves of contrast)"));
  EXPECT_EQ(combo->itemText(2), QStringLiteral("Trams (maximum horisontal gradient)"));
  EXPECT_EQ(combo->currentIndex(), 3);
  EXPECT_TRUE(combo->isEditable());
  EXPECT_TRUE(form->findChild<QPushButton*>(QStringLiteral("Button1"))->font().bold());
  EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("DDSpinEdit1"))->toolTip(), QStringLiteral("maximum 65535"));
  auto* bar = form->findChild<QScrollBar*>(QStringLiteral("ScrollBar1"));
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(bar->value(), 50);
  EXPECT_EQ(bar->singleStep(), 1);
  EXPECT_EQ(bar->pageStep(), 1);
  EXPECT_FALSE(program.Timer1().Enabled());
  // The timer holds 2000 while the time step box shows 300, so the two differ until something
  // changes them.
  EXPECT_EQ(program.Timer1().Interval(), 2000u);
  for (const char* button : {"Play", "Pause", "Stop", "Back"})
    EXPECT_NE(form->findChild<QAbstractButton*>(QLatin1String(button)), nullptr) << button;
  // The tasks' order: run, mode, sound, time step, camera, generator, status;
  // the tram player and the chart last.
  CheckTabOrder(form, {"Button1", "Button2", "ComboBox1", "DDSpinEdit1", "ScrollBar1", "DDSpinEdit2", "CameraButton",
                       "Button3", "StatusLine", "MediaPlayer1", "Chart1"});
  // focusWidget() on a window names the child that will get the keyboard once the window is
  // activated, so the window need not be active here.
  EXPECT_EQ(form->focusWidget(), form->findChild<QWidget*>(QStringLiteral("Button1"))) << "Start has the keyboard first";
}

TEST_F(Windows, MainChartHasItsFourSeries) {
  auto* view = program.form1()->findChild<QChartView*>(QStringLiteral("Chart1"));
  ASSERT_NE(view, nullptr);
  QChart* chart = view->chart();
  EXPECT_EQ(chart->legend()->alignment(), Qt::AlignTop);
  const QList<QAbstractSeries*> series = chart->series();
  // Fatal, because the loop and the axis lookup below index up to series[3].
  ASSERT_EQ(series.size(), 4);
  const struct {
    const char* title;
    QColor colour;
    bool points;
  } expected[] = {{"Trams, brightness", Qt::red, false},
                  {"Trams, contrast", Qt::green, false},
                  {"2 birds, hor.grad.", Qt::yellow, false},
                  {"2 birds", Qt::blue, true}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(series[i]->name().toStdString(), expected[i].title);
    auto* xy = qobject_cast<QXYSeries*>(series[i]);
    ASSERT_NE(xy, nullptr);
    // color() is virtual: a line series answers with its pen colour, a scatter series with its
    // brush colour, so one check serves both kinds.
    EXPECT_EQ(xy->color(), expected[i].colour) << expected[i].title;
    EXPECT_EQ(qobject_cast<QScatterSeries*>(series[i]) != nullptr, expected[i].points) << expected[i].title;
    if (!expected[i].points) {
      EXPECT_EQ(xy->pen().width(), 2);
    }
  }
  // The birds stand against a fixed right axis of band numbers.
  const QList<QAbstractAxis*> right = chart->axes(Qt::Vertical, series[3]);
  ASSERT_EQ(right.size(), 1);
  EXPECT_EQ(right[0]->alignment(), Qt::AlignRight);
  auto* axis = qobject_cast<QValueAxis*>(right[0]);
  EXPECT_EQ(axis->min(), 0);
  EXPECT_EQ(axis->max(), 7);
  // The value 250 lies far above 7, so an axis that scaled itself to the data would have moved
  // after the refresh. The maximum is read again to show that it stays.
  program.panel().Series4.Append(100, 6);
  program.panel().Series1.Append(0, 250);
  program.form1()->RefreshViews();
  EXPECT_EQ(axis->max(), 7);
}

TEST_F(Windows, GeneratorWindowControlsStandWhereTheyShould) {
  Form2* form = program.form2();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Генератор сигнала"));
  // geometry() leaves out the window frame, whereas the pos() compared for the main window
  // includes it.
  EXPECT_EQ(form->geometry(), QRect(88, 211, 620, 575));
  // ComboBox1, Chart1, Label1 and DDSpinEdit1 are names in the main window too, so the search has
  // to start from the right form.
  CheckRows(form, {
                      {"btnPlay", QRect(253, 248, 109, 31), "Play"},
                      {"GroupBox1", QRect(10, 28, 295, 218), "First song"},
                      {"GroupBox2", QRect(311, 28, 298, 218), "Second song"},
                      {"seLfreq", QRect(166, 128, 80, 26), "100"},
                      {"Label3", QRect(20, 135, 141, 16), "Частота сигнала, Гц"},
                      {"Label4", QRect(20, 174, 116, 16), "Уровень сигнала"},
                      {"se1LLev", QRect(148, 167, 69, 26), "20000"},
                      {"Label6", QRect(20, 135, 141, 16), "Частота сигнала, Гц"},
                      {"Label7", QRect(20, 174, 116, 16), "Уровень сигнала"},
                      {"seRfreq", QRect(166, 128, 80, 26), "100"},
                      {"se2LLev", QRect(148, 167, 69, 26), "20000"},
                      {"rgL", QRect(20, 30, 218, 80), "Тип сигнала"},
                      {"rgR", QRect(20, 30, 218, 80), "Тип сигнала"},
                      {"se1RLev", QRect(220, 167, 69, 26), "20000"},
                      {"se2RLev", QRect(220, 167, 69, 26), "20000"},
                      {"ComboBox1", QRect(56, 0, 145, 24), "Pulse"},
                      {"Chart1", QRect(8, 288, 601, 250), nullptr},
                      {"Label1", QRect(267, 8, 101, 16), "BufferSize=1024x"},
                      {"DDSpinEdit1", QRect(369, 5, 48, 26), "32"},
                  });
  EXPECT_TRUE(form->findChild<QGroupBox*>(QStringLiteral("GroupBox1"))->font().bold());
  for (const char* group : {"rgL", "rgR"}) {
    auto* box = form->findChild<QGroupBox*>(QLatin1String(group));
    // Children come back in the order they were added, which ties the indexes to the choices: 0
    // silence, 1 sine, 2 square wave. The last one is checked at the start.
    const QList<QAbstractButton*> items = box->findChildren<QAbstractButton*>();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("тишина"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("синус"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("меандр"));
    EXPECT_TRUE(items[2]->isChecked());
  }
  auto* mode = form->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
  EXPECT_EQ(mode->count(), 2);
  EXPECT_EQ(mode->itemText(1), QStringLiteral("Continuous"));
  // The panel's own index agrees with the window, which shows "Pulse", the entry before
  // "Continuous".
  EXPECT_EQ(program.session().generatorPanel().ComboBox1.ItemIndex(), 0);
  auto* chart = form->findChild<QChartView*>(QStringLiteral("Chart1"))->chart();
  ASSERT_EQ(chart->series().size(), 2);
  EXPECT_EQ(chart->series()[0]->name(), QStringLiteral("Left"));
  EXPECT_EQ(qobject_cast<QXYSeries*>(chart->series()[0])->color(), QColor(Qt::red));
  EXPECT_EQ(chart->series()[1]->name(), QStringLiteral("Right"));
  EXPECT_EQ(qobject_cast<QXYSeries*>(chart->series()[1])->color(), QColor(Qt::green));
  EXPECT_EQ(chart->axes(Qt::Horizontal).value(0)->titleText(), QStringLiteral("ms"));
  CheckTabOrder(form, {"btnPlay", "seLfreq", "se1LLev", "rgL", "se1RLev", "seRfreq", "se2LLev", "rgR", "se2RLev",
                       "ComboBox1", "Chart1", "DDSpinEdit1"});
}

// The fields already show 100 and 20000 and the shape groups stand at index 2, yet the parameters
// must still be 0. A handler that ran during construction would have copied one of those values
// over.
TEST_F(Windows, BuildingTheWindowsRunsNoChangeHandler) {
  const GeneratorParameters& p = program.session().sound().generatorParameters();
  const struct {
    const char* name;
    // Held by reference because an atomic cannot be copied.
    const std::atomic<int32_t>& parameter;
  } parameters[] = {{"Song1Freq", p.Song1Freq},           {"Song2Freq", p.Song2Freq},
                    {"Song1Shape", p.Song1Shape},         {"Song2Shape", p.Song2Shape},
                    {"Song1LeftLevel", p.Song1LeftLevel}, {"Song1RightLevel", p.Song1RightLevel},
                    {"Song2LeftLevel", p.Song2LeftLevel}, {"Song2RightLevel", p.Song2RightLevel}};
  for (const auto& parameter : parameters) EXPECT_EQ(parameter.parameter.load(), 0) << parameter.name;
}

TEST_F(Windows, GeneratorFieldsKeepTheParametersCurrent) {
  GeneratorPanel& panel = program.session().generatorPanel();
  // Control names mix two meanings of L and R. In seLfreq, seRfreq, rgL and rgR they pick song 1
  // or 2; in the level fields the digit picks the song and L or R the channel, so se2RLev sets
  // Song2RightLevel.
  panel.seLfreq.SetValue(400);
  EXPECT_EQ(program.session().sound().generatorParameters().Song1Freq, 400);
  // Setting a value applies the field's limits before the handler sees it: 40000 becomes 32767
  // here, and a frequency of 0 becomes 1 below.
  panel.se1LLev.SetValue(40000);
  EXPECT_EQ(panel.se1LLev.Text(), QStringLiteral("32767"));
  EXPECT_EQ(program.session().sound().generatorParameters().Song1LeftLevel, 32767);
  panel.seRfreq.SetValue(0);
  EXPECT_EQ(program.session().sound().generatorParameters().Song2Freq, 1);
  panel.rgL.SetItemIndex(2);  // unchanged: no handler, the parameter keeps 0
  EXPECT_EQ(program.session().sound().generatorParameters().Song1Shape, 0);
  // The group started at 2, so 1 is a real change and the handler runs.
  panel.rgR.SetItemIndex(1);
  EXPECT_EQ(program.session().sound().generatorParameters().Song2Shape, 1);
  // Empty text counts as 0 rather than leaving the previous value in place.
  panel.se2RLev.SetText(QString());
  EXPECT_EQ(program.session().sound().generatorParameters().Song2RightLevel, 0);
  // Text is not held to the field's own limit the way SetValue is: the parameter gets the largest
  // 32-bit integer, 2147483647, not 32767.
  panel.se1RLev.SetText(QStringLiteral("99999999999"));  // beyond 32 bits while typed
  EXPECT_EQ(program.session().sound().generatorParameters().Song1RightLevel, 2147483647);
  panel.DDSpinEdit1.SetValue(4);
  // A single digit gets a leading space, which makes it two characters wide like the initial 32.
  EXPECT_EQ(panel.DDSpinEdit1.Text(), QStringLiteral(" 4"));
  // The window shows what the program set, shown or not.
  EXPECT_EQ(program.form2()->findChild<SpinEdit*>(QStringLiteral("seLfreq"))->lineEdit()->text(), QStringLiteral("400"));
}

}  // namespace
}  // namespace earsight
