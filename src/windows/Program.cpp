#include "Program.h"

#include <QApplication>
#include <QTimer>

#include "Accessibility.h"
#include "Form1.h"
#include "Form2.h"
#include "KeyListWindow.h"
#include "speech/SpokenMessages.h"
#include "widgets/AccessibleWidgets.h"
#include "widgets/CaptureWindow.h"
#include "widgets/MediaPlayerBar.h"
#include "widgets/QtMessageSink.h"

namespace earsight {

namespace {

// The options with the windows' message boxes, where the caller gave no other sink.
ProgramOptions WithBoxes(ProgramOptions options, QtMessageSink* boxes) {
  if (options.messages == nullptr) options.messages = boxes;
  return options;
}

}  // namespace

Program::Program(const ProgramOptions& options)
    : boxes_(options.messages == nullptr ? std::make_unique<QtMessageSink>(QApplication::applicationName()) : nullptr),
      spoken_(WithBoxes(options, boxes_.get())),
      panel(spoken_.panel),
      volume(spoken_.volume),
      Timer1(spoken_.Timer1),
      latency(spoken_.latency),
      keptSettings(spoken_.keptSettings),
      lastBands(spoken_.lastBands) {
  Session& session = spoken_.session();
  EventGuard& guard = session.guard();
  InstallAccessibleInterfaces(
      QStringLiteral("Turns camera images into stereo sound cues for blind and partially sighted people."));
  form1 = new Form1(panel, guard);
  form2 = new Form2(session.generatorPanel(), guard, nullptr);
  DescribeGeneratorWindow(form2);
  PressButtonsOnReturn(form2);
  if (boxes_) {
    boxes_->SpokenText = SpokenError;
    boxes_->SetParent(form1);
  }
  if (GstCaptureDriver* driver = spoken_.captureDriver()) {
    capturePreview_ = std::make_unique<CaptureWindowPreview>(form1);
    driver->SetPreview(capturePreview_.get());
  }
  form1->MediaPlayer1()->SetPlayer(&session.tram());

  presenter_ = std::make_unique<AnalysisPresenter>(panel);
  QObject::connect(&session, &Session::frameAnalysed, form1, [this](const AnalysisResult& result) { presenter_->Show(result); });
  QObject::connect(&session, &Session::sweepBandStarted, form1,
                   [this](int32_t k, const BandExtreme& extreme) { presenter_->ShowSweepBand(k, extreme); });

  form1->OnShow = [this] {
    spoken_.session().FormShow();
    spoken_.Greet();
  };
  form1->OnButton1Click = [this] { Button1Click(); };
  form1->OnButton2Click = [this] { Button2Click(); };
  form1->OnButton3Click = [this] { Button3Click(); };
  form1->OnClose = [this] {
    form2->close();
    if (OnQuit) OnQuit();
    else QApplication::quit();
  };
  spoken_.OnQuit = [this] { form1->close(); };  // as the window's own close, which quits
  spoken_.OnOpenGenerator = [this] { Button3Click(); };
  spoken_.OnCloseGenerator = [this] { form2->close(); };
  spoken_.OnHelp = [this] { Help(); };
  spoken_.OnNotice = [this](const QString& text) { form1->ShowNotice(text); };
  spoken_.AfterEvent = [this] { RefreshViews(); };
  spoken_.OnNews = [this] { RefreshSoon(); };
  WireAccess();
}

Program::~Program() {
  spoken_.AfterEvent = nullptr;  // no view refresh while the windows go
  spoken_.OnNews = nullptr;
  spoken_.OnNotice = nullptr;
  form1->MediaPlayer1()->SetPlayer(nullptr);
  spoken_.ShutDown();
  delete form2;
  delete form1;
}

void Program::Show() {
  // A screen reader matters where there are windows for it to read.
  spoken_.WatchScreenReader();
  form1->show();
}

void Program::Button3Click() {
  form2->show();
  form2->raise();
  // The keyboard goes with it, also where no window manager hands it over,
  // so that a screen reader follows into the generator.
  form2->activateWindow();
}

void Program::RefreshViews() {
  QString status = latency.Count() == 0
                       ? QStringLiteral("Latency: no cue yet.")
                       : QStringLiteral("Latency, frame to cue: median %1 ms of the last %2.")
                             .arg(latency.Median(), 0, 'f', 1)
                             .arg(latency.Count());
  if (session().balance().Muted()) status = QStringLiteral("Sound muted (%1 brings it back). ").arg(KeysOf(KeyAction::Mute)) + status;
  if (const QString news = spoken_.StatusNews(); !news.isEmpty()) status += QLatin1Char(' ') + news;
  form1->ShowStatus(status);
  spoken_.SayCaptionChanges();
  form1->RefreshViews();
  form2->RefreshViews();
  RefreshAccessibleState(form2);
}

void Program::RefreshSoon() {
  // News may come inside a handler, whose end refreshes the views anyway, or
  // between events, when nothing else would.
  QTimer::singleShot(0, form1, [this] { RefreshViews(); });
}

}  // namespace earsight
