/*
 * Builds the main window at fixed pixel positions and keeps it in step with MainPanel. The
 * constructor binds controls to the panel's models and attaches the chart's series to its plot
 * series; button clicks leave through the std::function callbacks, run inside guard_. Changes in
 * the models come back through RefreshViews, which requests a repaint of the changed canvas area,
 * flushes the series and refits the axes. paintEvent then copies the canvas image beneath the
 * child widgets. Callbacks are read at the moment of use, so an owner may set them after
 * construction, but OnShow must be set before the first show.
 */
#include "Form1.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineSeries>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScatterSeries>
#include <QScrollBar>
#include <QToolButton>
#include <QValueAxis>
#include <algorithm>
#include <limits>

#include "Accessibility.h"
#include "session/AcquisitionCycle.h"
#include "widgets/AccessibleWidgets.h"
#include "widgets/ChartSeries.h"
#include "widgets/ControlViews.h"
#include "widgets/MediaPlayerBar.h"
#include "widgets/SpinEdit.h"

namespace earsight {

namespace {

// The series has no owner yet; the chart takes it over when BuildChart adds it.
QLineSeries* LineSeries(const QString& title, const QColor& colour) {
  auto* series = new QLineSeries;
  series->setName(title);
  QPen pen(colour);
  pen.setWidth(2);
  series->setPen(pen);
  series->setPointsVisible(false);
  return series;
}

}  // namespace

Form1::Form1(MainPanel& panel, EventGuard& guard, QWidget* parent) : QWidget(parent), panel_(panel), guard_(guard) {
  setObjectName(QStringLiteral("Form1"));
  // The caption is the designer's name of the window; the program's name beside it.
  setWindowTitle(QStringLiteral("earsight — Form1"));
  // The text size is in pixels, like the control positions, so both keep their proportion. The
  // style hint leads to another sans-serif face where this family is missing.
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(13);
  setFont(font);
  move(137, 46);
  setFixedSize(kClientWidth, kClientHeight);
  // Qt does not clear the background before a paint, so paintEvent has to cover the exposed area
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);

  auto* label2 = new QLabel(QStringLiteral("Time step, ms"), this);
  label2->setObjectName(QStringLiteral("Label2"));
  label2->move(368, 88);
  auto* timeStep = new SpinEdit(panel_.DDSpinEdit2, guard_, this);
  timeStep->setObjectName(QStringLiteral("DDSpinEdit2"));
  timeStep->setGeometry(464, 80, 57, 26);
  // Without bounds, the field still only sets timer intervals of this range.
  timeStep->ReportRange(AcquisitionCycle::IntervalFor(0), AcquisitionCycle::IntervalFor(std::numeric_limits<double>::max()));
  label2->setBuddy(timeStep);

  auto* mode = new EditableComboBox(this);
  mode->setObjectName(QStringLiteral("ComboBox1"));
  mode->setGeometry(368, 128, 289, mode->sizeHint().height());
  Bind(panel_.ComboBox1, guard_, mode);

  // No caption is given here: it changes with the state, and each of these two buttons is bound to
  // its panel model right after it is made. Button3 has no model and gets a fixed caption.
  auto* button2 = MakeButton(QString(), QRect(368, 168, 75, 25), "Button2", &OnButton2Click);
  Bind(panel_.Button2, button2);
  auto* button1 = MakeButton(QString(), QRect(368, 200, 75, 25), "Button1", &OnButton1Click);
  Bind(panel_.Button1, button1);
  QFont bold = button1->font();
  bold.setBold(true);
  button1->setFont(bold);

  auto* label1 = new QLabel(QStringLiteral("Volume"), this);
  label1->setObjectName(QStringLiteral("Label1"));
  label1->move(368, 232);
  auto* volume = new SpinEdit(panel_.DDSpinEdit1, guard_, this);
  volume->setObjectName(QStringLiteral("DDSpinEdit1"));
  volume->setGeometry(368, 248, 65, 26);
  volume->setToolTip(QStringLiteral("maximum 65535"));
  label1->setBuddy(volume);

  auto* balance = new QScrollBar(Qt::Horizontal, this);
  balance->setObjectName(QStringLiteral("ScrollBar1"));
  balance->setGeometry(368, 272, 121, 20);
  balance->setSingleStep(1);
  balance->setPageStep(1);
  balance->setFocusPolicy(Qt::StrongFocus);  // a tab stop, moved with the arrow keys
  // Right and Page Up move it right, to a larger value (a scroll bar's keys
  // are inverted by default, as fits a vertical one).
  balance->setInvertedControls(false);
  Bind(panel_.ScrollBar1, guard_, balance);

  mediaPlayer1_ = new MediaPlayerBar(guard_, this);
  mediaPlayer1_->setObjectName(QStringLiteral("MediaPlayer1"));
  mediaPlayer1_->setGeometry(8, 600, 113, 30);

  auto* button3 = MakeButton(QStringLiteral("Sound Generator"), QRect(224, 600, 121, 25), "Button3", &OnButton3Click);

  BuildChart();

  cameraButton_ = new QToolButton(this);
  cameraButton_->setObjectName(QStringLiteral("CameraButton"));
  cameraButton_->setText(QStringLiteral("Camera"));
  // The menu opens on the press itself, so no click handler is connected here.
  cameraButton_->setPopupMode(QToolButton::InstantPopup);
  cameraButton_->setGeometry(360, 600, 100, 25);
  cameraButton_->setFocusPolicy(Qt::StrongFocus);
  status_ = new TextLine(this);
  status_->setObjectName(QStringLiteral("StatusLine"));
  status_->setGeometry(416, 632, 312, 60);
  status_->setFocusPolicy(Qt::TabFocus);  // readable by tabbing to it
  // Unnamed and undescribed: a screen reader speaks the notice's text alone.
  notice_ = new NoticeLine(this);
  notice_->setGeometry(416, 696, 312, 44);
  notice_->setWordWrap(true);
  notice_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  notice_->setText(QStringLiteral("Announcements appear here."));

  // Tab follows the tasks, not the layout: run the analysis (Start, Once),
  // choose what it does (mode), set how it sounds (volume, balance), how often
  // (time step) and from which camera; then the generator, the status line to
  // read, and last the tram sound's player and the chart, which only repeat or
  // show what was heard. Start has the keyboard first.
  QWidget* order[] = {button1, button2, mode, volume, balance, timeStep, cameraButton_, button3, status_,
                      mediaPlayer1_->Button(0), mediaPlayer1_->Button(1), mediaPlayer1_->Button(2),
                      mediaPlayer1_->Button(3), chart_};
  // Each call puts the second widget directly after the first, so the 14 widgets take 13 calls,
  // front to back. They must all exist by now, the chart included, hence BuildChart further up.
  for (size_t i = 0; i + 1 < std::size(order); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
  button1->setFocus(Qt::OtherFocusReason);
  DescribeMainWindow(this);
  ShowFocusFrame(this);
  PressButtonsOnReturn(this);
}

// Takes the address of a callback member instead of its value: the constructor runs before the
// owner has assigned the callbacks, and the lambda looks at the member only on a click. A callback
// still empty makes the click do nothing.
QPushButton* Form1::MakeButton(const QString& caption, const QRect& geometry, const char* name,
                               std::function<void()>* handler) {
  auto* button = new QPushButton(caption, this);
  button->setObjectName(QLatin1String(name));
  button->setGeometry(geometry);
  connect(button, &QPushButton::clicked, this, [this, handler] {
    guard_.Run([handler] {
      if (*handler) (*handler)();
    });
  });
  return button;
}

// The three line series share the fitted left axis; the scatter series uses the right axis with
// its fixed range 0 to 7. All share the bottom axis.
void Form1::BuildChart() {
  auto* chart = new QChart;
  chart->legend()->setAlignment(Qt::AlignTop);
  chart->setBackgroundBrush(Qt::white);
  chart->setPlotAreaBackgroundVisible(false);
  axisX_ = new QValueAxis;
  axisLeft_ = new QValueAxis;
  auto* axisRight = new QValueAxis;
  axisRight->setRange(0, 7);  // band numbers, fixed
  chart->addAxis(axisX_, Qt::AlignBottom);
  chart->addAxis(axisLeft_, Qt::AlignLeft);
  chart->addAxis(axisRight, Qt::AlignRight);

  QLineSeries* lines[] = {LineSeries(QStringLiteral("Trams, brightness"), Qt::red),
                          LineSeries(QStringLiteral("Trams, contrast"), Qt::green),
                          LineSeries(QStringLiteral("2 birds, hor.grad."), Qt::yellow)};
  PlotSeries* models[] = {&panel_.Series1, &panel_.Series2, &panel_.Series3};
  // lines[i] and models[i] are paired by index, so both arrays must keep the same order. A series
  // has to be in the chart before attachAxis can link it to an axis, and the axes were added above
  // for the same reason.
  for (int i = 0; i < 3; ++i) {
    chart->addSeries(lines[i]);
    lines[i]->attachAxis(axisX_);
    lines[i]->attachAxis(axisLeft_);
    models[i]->Attach(ShowIn(lines[i]));
  }
  auto* birds = new QScatterSeries;
  birds->setName(QStringLiteral("2 birds"));
  birds->setMarkerShape(QScatterSeries::MarkerShapeCircle);
  birds->setColor(Qt::blue);
  birds->setMarkerSize(8);
  chart->addSeries(birds);
  birds->attachAxis(axisX_);
  birds->attachAxis(axisRight);
  panel_.Series4.Attach(ShowIn(birds));

  // The view takes ownership of the chart, and this window owns the view.
  chart_ = new QChartView(chart, this);
  chart_->setObjectName(QStringLiteral("Chart1"));
  chart_->setGeometry(8, 632, 400, 250);
  chart_->setFocusPolicy(Qt::TabFocus);
}

void Form1::ShowStatus(const QString& text) { status_->ShowText(text); }

void Form1::ShowNotice(const QString& text) { notice_->Post(text); }

// X spans all four series, but Y leaves out Series4, which is drawn against the right axis and
// would distort the left one.
void Form1::FitAxes() {
  const std::optional<ValueRange> x = RangeOfX({&panel_.Series1, &panel_.Series2, &panel_.Series3, &panel_.Series4});
  const std::optional<ValueRange> y = RangeOfY({&panel_.Series1, &panel_.Series2, &panel_.Series3});
  double minX = x ? x->low : 0, maxX = x ? x->high : 1, minY = y ? y->low : 0, maxY = y ? y->high : 1;
  // An axis needs a width above zero. With a single point at x = 5, low and high are both 5 and
  // the axis runs from 5 to 6; without points it runs from 0 to 1.
  if (maxX <= minX) maxX = minX + 1;
  if (maxY <= minY) maxY = minY + 1;
  axisX_->setRange(minX, maxX);
  axisLeft_->setRange(minY, maxY);
}

void Form1::RefreshViews() {
  // TakeDirty supplies the changed rectangle, and update only queues a paintEvent for it, so the
  // image is drawn later from the event loop.
  const QRect dirty = panel_.canvas.TakeDirty();
  if (!dirty.isEmpty()) update(dirty);
  for (PlotSeries* series : {&panel_.Series1, &panel_.Series2, &panel_.Series3, &panel_.Series4}) series->Flush();
  FitAxes();
  RefreshAccessibleState(this);
}

void Form1::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  // Source and target are the same rectangle, so a canvas pixel has the same coordinates in the
  // window and nothing is scaled. An event for the 20 by 20 area at (100, 50) copies just that
  // part of the image.
  painter.drawImage(area, panel_.canvas.Image(), area);
}

void Form1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  // Set before the callback runs, so a further show event, even one raised from inside OnShow,
  // returns above. Hiding and showing the window again does not repeat OnShow.
  shown_ = true;
  guard_.Run([this] {
    if (OnShow) OnShow();
  });
}

// OnClose is called directly and not through guard_, unlike the other callbacks. It runs while the
// window still exists, and the close is then accepted whatever it did.
void Form1::closeEvent(QCloseEvent* event) {
  if (OnClose) OnClose();
  event->accept();
}

}  // namespace earsight
