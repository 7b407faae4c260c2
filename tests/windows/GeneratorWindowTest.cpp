// The generator window offscreen, with playback over a fake device: its fields,
// its waveform groups, its Play button and its closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QValueAxis>
#include <functional>
#include <memory>
#include <vector>

#include "generator/Playback.h"
#include "generator/Synthesis.h"
#include "support/FakeWaveOutDevice.h"
#include "support/Fakes.h"
#include "support/QStringPrinter.h"
#include "widgets/ControlViews.h"
#include "widgets/SpinEdit.h"
#include "windows/Form2.h"

namespace earsight {
namespace {

// The window over playback of a fake device, as the program wires them.
struct GeneratorWindowParts {
  GeneratorWindowParts() {
    panel.OnPlayClick = [this] { playback.btnPlayClick(); };
    panel.OnClose = [this] { playback.FormClose(); };
    guard.AfterEvent = [this] { form.RefreshViews(); };
  }
  // A field that has the focus when the window goes loses it on the way out,
  // which runs an event: the window must not be refreshed half destroyed.
  ~GeneratorWindowParts() { guard.AfterEvent = nullptr; }

  SpinEdit* Spin(const char* name) const { return form.findChild<SpinEdit*>(QLatin1String(name)); }
  QString Shown(const char* name) const { return Spin(name)->lineEdit()->text(); }
  RadioGroupBox* Group(const char* name) const { return form.findChild<RadioGroupBox*>(QLatin1String(name)); }

  // Shows the window and puts the keyboard focus into a field.
  void FocusField(const char* name) {
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    Spin(name)->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(Spin(name)->hasFocus());
  }

  GeneratorParameters parameters;
  GeneratorPanel panel{parameters};
  testing::FakeWaveOutDevice device;
  testing::RecordingMessages messages;
  EventGuard guard{messages};
  Playback playback{panel, device, messages};
  Form2 form{panel, guard};
};

class GeneratorWindow : public ::testing::Test, protected GeneratorWindowParts {};

TEST_F(GeneratorWindow, FieldsSetByProgramClampShowAndUpdateTheirParameterOnce) {
  const struct {
    SpinFieldModel* field;
    const char* name;
    std::atomic<int32_t>* parameter;
    double value;
    const char* shown;
    int32_t expected;
  } cases[] = {
      {&panel.seLfreq, "seLfreq", &parameters.Song1Freq, 400, "400", 400},
      {&panel.seRfreq, "seRfreq", &parameters.Song2Freq, 0, "1", 1},
      {&panel.seRfreq, "seRfreq", &parameters.Song2Freq, 25000, "20000", 20000},
      {&panel.se1LLev, "se1LLev", &parameters.Song1LeftLevel, 40000, "32767", 32767},
      {&panel.se1RLev, "se1RLev", &parameters.Song1RightLevel, -5, "0", 0},
      {&panel.se2LLev, "se2LLev", &parameters.Song2LeftLevel, 1234, "1234", 1234},
      {&panel.se2RLev, "se2RLev", &parameters.Song2RightLevel, 32767, "32767", 32767},
  };
  for (const auto& c : cases) {
    c.field->SetValue(c.value);
    EXPECT_EQ(Shown(c.name), QLatin1String(c.shown)) << c.name << " := " << c.value;
    EXPECT_EQ(c.parameter->load(), c.expected) << c.name << " := " << c.value;
    // The same text again runs no handler.
    c.parameter->store(-99);
    c.field->SetValue(c.value);
    EXPECT_EQ(c.parameter->load(), -99) << c.name << " set to what it shows";
  }
}

TEST_F(GeneratorWindow, WaveformGroupsRunTheirHandlerOnlyForAnotherItem) {
  panel.rgL.SetItemIndex(2);  // already 2
  EXPECT_EQ(parameters.Song1Shape, 0) << "no handler ran";
  panel.rgL.SetItemIndex(1);
  EXPECT_EQ(parameters.Song1Shape, 1);
  EXPECT_TRUE(Group("rgL")->Button(1)->isChecked());
  EXPECT_FALSE(Group("rgL")->Button(2)->isChecked());
  panel.rgR.SetItemIndex(7);  // clamped to the last item
  EXPECT_EQ(panel.rgR.ItemIndex(), 2);
  EXPECT_EQ(parameters.Song2Shape, 0) << "clamped to the index it has";

  form.show();
  // Clicks on the round indicator of a button.
  const auto click = [this](int index) {
    QAbstractButton* button = Group("rgR")->Button(index);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  };
  parameters.Song2Shape = 5;
  click(0);
  EXPECT_EQ(panel.rgR.ItemIndex(), 0);
  EXPECT_EQ(parameters.Song2Shape, 0);
  parameters.Song2Shape = 5;
  click(0);
  EXPECT_EQ(parameters.Song2Shape, 5) << "a click on the checked waveform does nothing";
  click(1);
  EXPECT_EQ(parameters.Song2Shape, 1);
}

// One way of typing into a level field (0..32767, starting at 20000) and
// leaving it, at one of the layers a user's keystrokes pass through.
class LevelTyping {
 public:
  virtual ~LevelTyping() = default;
  virtual void Empty() = 0;
  virtual void Type(const char* keys) = 0;
  virtual void Leave() = 0;
  virtual QString Text() const = 0;
  // The value the field's handler reported last; Mark sets it to one no handler reports.
  virtual double Reported() const = 0;
  virtual void Mark() = 0;
};

// The field's model: text set as keys set it, clamped as leaving clamps it.
class ModelTyping : public LevelTyping {
 public:
  ModelTyping() {
    level_.OnChange = [this] { reported_ = level_.Value(); };
  }
  void Empty() override { level_.SetText(QString()); }
  void Type(const char* keys) override { level_.SetText(level_.Text() + QLatin1String(keys)); }
  void Leave() override { level_.Clamp(); }
  QString Text() const override { return level_.Text(); }
  double Reported() const override { return reported_; }
  void Mark() override { reported_ = -99; }

 private:
  SpinFieldModel level_{{0, 32767, 200, 20000, true, 0}};
  double reported_ = -1;
};

// A spin edit over the model, typed into with keys in a window of its own,
// left for another field.
class SpinEditTyping : public LevelTyping {
 public:
  SpinEditTyping() {
    level_.OnChange = [this] { reported_ = level_.Value(); };
    edit_ = new SpinEdit(level_, guard_, &window_);
    other_ = new QLineEdit(&window_);
    other_->move(0, 40);
    window_.show();
    window_.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
    Enter();
  }
  void Empty() override {
    edit_->lineEdit()->selectAll();
    QTest::keyClick(edit_->lineEdit(), Qt::Key_Delete);
  }
  void Type(const char* keys) override { QTest::keyClicks(edit_->lineEdit(), QLatin1String(keys)); }
  void Leave() override {
    Enter();
    other_->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(edit_->hasFocus());
  }
  QString Text() const override { return edit_->lineEdit()->text(); }
  double Reported() const override { return reported_; }
  void Mark() override { reported_ = -99; }

 private:
  void Enter() {
    edit_->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(edit_->hasFocus());
  }

  testing::RecordingMessages messages_;
  EventGuard guard_{messages_};
  SpinFieldModel level_{{0, 32767, 200, 20000, true, 0}};
  double reported_ = -1;
  QWidget window_;
  SpinEdit* edit_ = nullptr;
  QLineEdit* other_ = nullptr;
};

// The generator window's first level field, left for another of its fields;
// its handler reports to the generator's parameter.
class GeneratorWindowTyping : public LevelTyping, private GeneratorWindowParts {
 public:
  GeneratorWindowTyping() { FocusField("se1LLev"); }
  void Empty() override {
    Edit()->selectAll();
    QTest::keyClick(Edit(), Qt::Key_Delete);
  }
  void Type(const char* keys) override { QTest::keyClicks(Edit(), QLatin1String(keys)); }
  void Leave() override {
    FocusField("se1LLev");
    Spin("se2RLev")->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(Spin("se1LLev")->hasFocus());
  }
  QString Text() const override { return Shown("se1LLev"); }
  double Reported() const override { return parameters.Song1LeftLevel; }
  void Mark() override { parameters.Song1LeftLevel = -99; }

 private:
  QLineEdit* Edit() const { return Spin("se1LLev")->lineEdit(); }
};

// The handler follows the typed text unclamped, keystroke by keystroke (an
// empty field reads as its minimum); leaving the field clamps it, once.
TEST(LevelField, TypedTextIsReportedUnclampedAndClampedOnceOnLeaving) {
  const struct {
    const char* layer;
    std::function<std::unique_ptr<LevelTyping>()> make;
  } layers[] = {
      {"model", [] { return std::make_unique<ModelTyping>(); }},
      {"spin edit", [] { return std::make_unique<SpinEditTyping>(); }},
      {"generator window", [] { return std::make_unique<GeneratorWindowTyping>(); }},
  };
  for (const auto& layer : layers) {
    SCOPED_TRACE(layer.layer);
    const std::unique_ptr<LevelTyping> field = layer.make();
    field->Empty();
    EXPECT_EQ(field->Text(), QString());
    EXPECT_EQ(field->Reported(), 0) << "an empty field reads as its minimum, at once";
    std::vector<double> seen;
    for (const char* digit : {"9", "9", "9", "9", "9"}) {
      field->Type(digit);
      seen.push_back(field->Reported());
    }
    EXPECT_EQ(seen, (std::vector<double>{9, 99, 999, 9999, 99999}));
    EXPECT_EQ(field->Text(), QStringLiteral("99999"));
    field->Leave();
    EXPECT_EQ(field->Text(), QStringLiteral("32767"));
    EXPECT_EQ(field->Reported(), 32767);
    field->Mark();
    field->Leave();
    EXPECT_EQ(field->Reported(), -99) << "in range now: nothing more";
    EXPECT_EQ(field->Text(), QStringLiteral("32767"));
  }
}

TEST_F(GeneratorWindow, PlayClampsATypedMultiplierBeforeOpening) {
  FocusField("DDSpinEdit1");
  QLineEdit* edit = Spin("DDSpinEdit1")->lineEdit();
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("5000"));
  QTest::mouseClick(form.btnPlay(), Qt::LeftButton);
  EXPECT_EQ(edit->text(), QStringLiteral("1024"));
  EXPECT_EQ(device.Log().first(), QStringLiteral("open 1048576"));
}

TEST_F(GeneratorWindow, MultiplierSetByProgramIsShownWideAndSizesTheNextOpening) {
  panel.DDSpinEdit1.SetValue(4);
  EXPECT_EQ(Shown("DDSpinEdit1"), QStringLiteral(" 4"));
  QTest::mouseClick(form.btnPlay(), Qt::LeftButton);
  EXPECT_EQ(device.Log(), QStringList({"open 4096", "write"}));
}

TEST_F(GeneratorWindow, PlayInPulseModeChartsTheLastPulse) {
  form.show();
  QTest::mouseClick(form.btnPlay(), Qt::LeftButton);
  EXPECT_EQ(form.btnPlay()->text(), QStringLiteral("Play"));
  EXPECT_EQ(device.WriteCount(), 1u);
  EXPECT_EQ(panel.Series1.Count(), 8193);
  auto* chart = form.findChild<QChartView*>(QStringLiteral("Chart1"));
  ASSERT_NE(chart, nullptr);
  const QList<QAbstractSeries*> series = chart->chart()->series();
  ASSERT_EQ(series.size(), 2);
  for (QAbstractSeries* abstract : series) {
    auto* s = qobject_cast<QLineSeries*>(abstract);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count(), 8193) << s->name().toStdString();
    EXPECT_EQ(s->at(0), QPointF(0, 20000));
    EXPECT_DOUBLE_EQ(s->at(8192).x(), 8192 / 44.1);
  }
  EXPECT_TRUE(messages.errors.isEmpty());
}

// The chart's axes follow the plotted block: the whole block in ms from 0, and
// the samples' range with a twentieth of it to spare.
TEST_F(GeneratorWindow, ChartAxesFollowTheLastPulse) {
  const struct {
    const char* name;
    int shape1, level1, shape2, level2;
    double multiplier;
    double xHigh, yLow, yHigh;
  } cases[] = {
      {"two squares", kSquare, 20000, kSquare, 20000, 32, 8192 / 44.1, -22000, 22000},
      {"one square", kSquare, 10000, kSilence, 20000, 32, 8192 / 44.1, -11000, 11000},
      {"small block", kSquare, 3000, kSquare, 1000, 4, 1024 / 44.1, -3300, 3300},
      {"silence", kSilence, 20000, kSilence, 20000, 1, 256 / 44.1, -1, 1},
  };
  form.show();
  auto* chart = form.findChild<QChartView*>(QStringLiteral("Chart1"));
  ASSERT_NE(chart, nullptr);
  auto* x = qobject_cast<QValueAxis*>(chart->chart()->axes(Qt::Horizontal).value(0));
  auto* y = qobject_cast<QValueAxis*>(chart->chart()->axes(Qt::Vertical).value(0));
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  for (const auto& c : cases) {
    guard.Run([&] {
      panel.rgL.SetItemIndex(c.shape1);
      panel.se1RLev.SetValue(c.level1);
      panel.rgR.SetItemIndex(c.shape2);
      panel.se2RLev.SetValue(c.level2);
      panel.DDSpinEdit1.SetValue(c.multiplier);
    });
    QTest::mouseClick(form.btnPlay(), Qt::LeftButton);
    EXPECT_EQ(x->min(), 0) << c.name;
    EXPECT_DOUBLE_EQ(x->max(), c.xHigh) << c.name;
    EXPECT_DOUBLE_EQ(y->min(), c.yLow) << c.name;
    EXPECT_DOUBLE_EQ(y->max(), c.yHigh) << c.name;
    form.close();  // the next opening takes the next multiplier
    form.show();
  }
  EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(GeneratorWindow, ClosingHidesTheWindowAndClosesTheOutput) {
  form.show();
  form.close();
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(device.Log().isEmpty()) << "nothing was open";
  form.show();
  QTest::mouseClick(form.btnPlay(), Qt::LeftButton);
  form.close();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(device.Log(), QStringList({"open 32768", "write", "reset", "close"}));
  form.show();  // shown again, Play opens the output again
  QTest::mouseClick(form.btnPlay(), Qt::LeftButton);
  EXPECT_EQ(device.Log().mid(4), QStringList({"open 32768", "write"}));
}

}  // namespace
}  // namespace earsight
