/*
 * Builds the generator window and connects it to GeneratorPanel, which holds the field values and
 * the two plot series. BuildSong fills both group boxes with the same set of controls, each bound
 * to the models passed in. The Play button calls the panel through guard_, and RefreshViews later
 * carries new points to the chart and refits the axes if either series changed. Closing only hides
 * the window, so its controls and their bindings last until the object is destroyed.
 */
#include "Form2.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>

#include "widgets/AccessibleWidgets.h"
#include "widgets/ChartSeries.h"
#include "widgets/ControlViews.h"
#include "widgets/SpinEdit.h"

namespace earsight {

namespace {

// The height is in pixels to suit the fixed control positions; the style hint chooses a substitute
// if the family is not installed.
QFont SansSerif(int pixelHeight, bool bold = false) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  return font;
}

QLabel* MakeLabel(const QString& text, QWidget* parent, const QRect& geometry, const char* name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setGeometry(geometry);
  return label;
}

// The object name matters beyond styling: the constructor finds the songs' fields by it when it
// sets the tab order.
SpinEdit* MakeSpin(SpinFieldModel& model, EventGuard& guard, QWidget* parent, const QRect& geometry,
                   const QString& name) {
  auto* spin = new SpinEdit(model, guard, parent);
  spin->setObjectName(name);
  spin->setGeometry(geometry);
  return spin;
}

// The series is without an owner until the chart receives it through addSeries.
QLineSeries* MakeSeries(const QString& title, const QColor& colour) {
  auto* series = new QLineSeries;
  series->setName(title);
  QPen pen(colour);
  pen.setWidth(2);
  series->setPen(pen);
  series->setUseOpenGL(false);
  return series;
}

}  // namespace

// Qt::Window keeps this a separate top-level window even when a parent is given.
Form2::Form2(GeneratorPanel& panel, EventGuard& guard, QWidget* parent)
    : QWidget(parent, Qt::Window), panel_(panel), guard_(guard) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Генератор сигнала"));
  setFont(SansSerif(14));
  setGeometry(88, 211, 620, 575);

  btnPlay_ = new QPushButton(this);
  btnPlay_->setObjectName(QStringLiteral("btnPlay"));
  btnPlay_->setGeometry(253, 248, 109, 31);
  Bind(panel_.btnPlay, btnPlay_);
  // The click goes straight to the panel, inside guard_; there is no callback for an owner to set
  // as in Form1.
  connect(btnPlay_, &QPushButton::clicked, this, [this] { guard_.Run([this] { panel_.btnPlayClick(); }); });

  auto* group1 = new QGroupBox(QStringLiteral("First song"), this);
  group1->setObjectName(QStringLiteral("GroupBox1"));
  group1->setGeometry(10, 28, 295, 218);
  // Child widgets inherit this bold font, so BuildSong gives them a plain one at its end and only
  // the box's title stays bold.
  group1->setFont(SansSerif(15, true));
  BuildSong(group1, panel_.seLfreq, panel_.se1LLev, panel_.rgL, panel_.se1RLev, QStringLiteral("1"));

  auto* group2 = new QGroupBox(QStringLiteral("Second song"), this);
  group2->setObjectName(QStringLiteral("GroupBox2"));
  group2->setGeometry(311, 28, 298, 218);
  group2->setFont(SansSerif(15, true));
  BuildSong(group2, panel_.seRfreq, panel_.se2LLev, panel_.rgR, panel_.se2RLev, QStringLiteral("2"));

  auto* mode = new EditableComboBox(this);
  mode->setObjectName(QStringLiteral("ComboBox1"));
  mode->setGeometry(56, 0, 145, 24);
  Bind(panel_.ComboBox1, guard_, mode);

  auto* chart = new QChart;
  chart->legend()->setVisible(true);
  chart->setBackgroundBrush(Qt::white);
  auto* left = MakeSeries(QStringLiteral("Left"), Qt::red);
  auto* right = MakeSeries(QStringLiteral("Right"), Qt::green);
  chart->addSeries(left);
  chart->addSeries(right);
  axisX_ = new QValueAxis;
  axisX_->setTitleText(QStringLiteral("ms"));
  axisY_ = new QValueAxis;
  chart->addAxis(axisX_, Qt::AlignBottom);
  chart->addAxis(axisY_, Qt::AlignLeft);
  // Both series and both axes are already in the chart here, which attachAxis requires. Sharing
  // one vertical axis lets the two levels be compared directly.
  for (QLineSeries* s : {left, right}) {
    s->attachAxis(axisX_);
    s->attachAxis(axisY_);
  }
  panel_.Series1.Attach(ShowIn(left));
  panel_.Series2.Attach(ShowIn(right));
  chart_ = new QChartView(chart, this);
  chart_->setObjectName(QStringLiteral("Chart1"));
  chart_->setGeometry(8, 288, 601, 250);

  QLabel* label1 = MakeLabel(QStringLiteral("BufferSize=1024x"), this, QRect(267, 8, 101, 16), "Label1");
  auto* multiplier = MakeSpin(panel_.DDSpinEdit1, guard_, this, QRect(369, 5, 48, 26), QStringLiteral("DDSpinEdit1"));
  label1->setBuddy(multiplier);
  QFont courier(QStringLiteral("Courier"));
  courier.setStyleHint(QFont::Monospace);
  courier.setPixelSize(12);
  multiplier->setFont(courier);

  // Play takes the focus first, so a multiplier being typed is clamped before the click.
  btnPlay_->setFocusPolicy(Qt::StrongFocus);

  // Tab order: Play, the first song, the second song (each: frequency, left level,
  // waveform, right level), the mode, the chart, the multiplier.
  QWidget* chain[] = {btnPlay_,
                      group1->findChild<QWidget*>(QStringLiteral("seLfreq")),
                      group1->findChild<QWidget*>(QStringLiteral("se1LLev")),
                      group1->findChild<QWidget*>(QStringLiteral("rgL")),
                      group1->findChild<QWidget*>(QStringLiteral("se1RLev")),
                      group2->findChild<QWidget*>(QStringLiteral("seRfreq")),
                      group2->findChild<QWidget*>(QStringLiteral("se2LLev")),
                      group2->findChild<QWidget*>(QStringLiteral("rgR")),
                      group2->findChild<QWidget*>(QStringLiteral("se2RLev")),
                      mode,
                      chart_,
                      multiplier};
  // The lookups above depend on the exact object names set in BuildSong. A name that no longer
  // matches gives a null pointer, which setTabOrder ignores, so that link of the chain is lost
  // without any message.
  for (size_t i = 0; i + 1 < std::size(chain); ++i) QWidget::setTabOrder(chain[i], chain[i + 1]);
  QWidget::setTabOrder(chart_, multiplier);
  ShowFocusFrame(this);
}

// Creates the controls of one song inside its box; song is "1" or "2" and decides the object
// names. Anything other than "1" is named as the second song.
void Form2::BuildSong(QWidget* box, SpinFieldModel& freq, SpinFieldModel& leftLevel, RadioGroupModel& shape,
                      SpinFieldModel& rightLevel, const QString& song) {
  const bool first = song == QLatin1String("1");
  const QFont plain = SansSerif(15);
  // In seLfreq, seRfreq, rgL and rgR the letter tells the first song from the second. In the level
  // fields the number does that and the letter is the side: song "2" gives se2LLev and se2RLev.
  SpinEdit* frequency = MakeSpin(freq, guard_, box, QRect(166, 128, 80, 26),
                                 first ? QStringLiteral("seLfreq") : QStringLiteral("seRfreq"));
  SpinEdit* left = MakeSpin(leftLevel, guard_, box, QRect(148, 167, 69, 26), QStringLiteral("se%1LLev").arg(song));
  auto* shapeBox = new RadioGroupBox(shape, guard_, QStringLiteral("Тип сигнала"), box);
  shapeBox->setObjectName(first ? QStringLiteral("rgL") : QStringLiteral("rgR"));
  shapeBox->setGeometry(20, 30, 218, 80);
  MakeSpin(rightLevel, guard_, box, QRect(220, 167, 69, 26), QStringLiteral("se%1RLev").arg(song));
  MakeLabel(QStringLiteral("Частота сигнала, Гц"), box, QRect(20, 135, 141, 16), first ? "Label3" : "Label6")
      ->setBuddy(frequency);
  // The level caption stands before the left level, the right one follows it.
  MakeLabel(QStringLiteral("Уровень сигнала"), box, QRect(20, 174, 116, 16), first ? "Label4" : "Label7")->setBuddy(left);
  // findChildren searches all depths, so widgets nested in the waveform box are covered as well.
  // This has to stay last, since a control added after it would keep the bold font of the group
  // box.
  for (QWidget* w : box->findChildren<QWidget*>()) w->setFont(plain);
}

void Form2::RefreshViews() {
  // Both results are stored before they are tested. Written as one || expression, a change in the
  // left series would skip the Flush of the right one.
  const bool left = panel_.Series1.Flush();
  const bool right = panel_.Series2.Flush();
  if (left || right) FitAxes();
}

// The whole block from its start, and the samples' range with a little room,
// so that a pulse shows as a wave and not as two lines at the chart's edges.
void Form2::FitAxes() {
  const std::optional<ValueRange> x = RangeOfX({&panel_.Series1, &panel_.Series2});
  const std::optional<ValueRange> y = RangeOfY({&panel_.Series1, &panel_.Series2});
  // The axis starts at 0 whatever the lowest x is. Without points, or with none above 0, it runs
  // from 0 to 1 so that it keeps a width.
  axisX_->setRange(0, x && x->high > 0 ? x->high : 1);
  if (!y) {
    axisY_->setRange(0, 1);
    return;
  }
  // The room is a twentieth of the span on either side: samples from -1000 to 1000 span 2000,
  // which gives 100 and an axis from -1100 to 1100. A flat line at 5 has no span and takes 1
  // instead, so the axis runs from 4 to 6.
  const double room = y->high > y->low ? (y->high - y->low) / 20 : 1;
  axisY_->setRange(y->low - room, y->high + room);
}

// The panel hears of the close first, then the window is hidden. Ignoring the event stops Qt from
// carrying out the close itself, and a later show() brings back the same window.
void Form2::closeEvent(QCloseEvent* event) {
  guard_.Run([this] { panel_.FormClose(); });
  hide();
  event->ignore();
}

}  // namespace earsight
