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
      spoken_(WithBoxes(options, boxes_.get())) {
  Session& session = spoken_.session();
  EventGuard& guard = session.guard();
  InstallAccessibleInterfaces(
      QStringLiteral("Turns camera images into stereo sound cues for blind and partially sighted people."));
  form1_ = std::make_unique<Form1>(session.panel(), guard);
  form2_ = std::make_unique<Form2>(session.generatorPanel(), guard, nullptr);
  DescribeGeneratorWindow(form2_.get());
  PressButtonsOnReturn(form2_.get());
  if (boxes_) {
    boxes_->SpokenText = SpokenError;
    boxes_->SetParent(form1_.get());
  }
  if (GstCaptureDriver* driver = spoken_.captureDriver()) {
    capturePreview_ = std::make_unique<CaptureWindowPreview>(form1_.get());
    driver->SetPreview(capturePreview_.get());
  }
  form1_->MediaPlayer1()->SetPlayer(&session.sound().tram());

  presenter_ = std::make_unique<AnalysisPresenter>(session.panel());
  QObject::connect(&session, &Session::frameAnalysed, form1_.get(), [this](const AnalysisResult& result) { presenter_->Show(result); });
  QObject::connect(&session, &Session::sweepBandStarted, form1_.get(),
                   [this](int32_t k, const BandExtreme& extreme) { presenter_->ShowSweepBand(k, extreme); });

  form1_->OnShow = [this] {
    spoken_.session().FormShow();
    spoken_.Greet();
  };
  form1_->OnButton1Click = [this] { Button1Click(); };
  form1_->OnButton2Click = [this] { Button2Click(); };
  form1_->OnButton3Click = [this] { Button3Click(); };
  form1_->OnClose = [this] {
    form2_->close();
    if (OnQuit) OnQuit();
    else QApplication::quit();
  };
  spoken_.OnQuit = [this] { form1_->close(); };  // as the window's own close, which quits
  spoken_.OnOpenGenerator = [this] { Button3Click(); };
  spoken_.OnCloseGenerator = [this] { form2_->close(); };
  spoken_.OnHelp = [this] { Help(); };
  spoken_.OnNotice = [this](const QString& text) { form1_->ShowNotice(text); };
  spoken_.AfterEvent = [this] { ShowViews(); };  // the spoken program has said its changes
  spoken_.OnNews = [this] { RefreshSoon(); };
  WireAccess();
}

Program::~Program() {
  spoken_.AfterEvent = nullptr;  // no view refresh while the windows go
  spoken_.OnNews = nullptr;
  spoken_.OnNotice = nullptr;
  form1_->MediaPlayer1()->SetPlayer(nullptr);
  spoken_.ShutDown();
  form2_.reset();
  form1_.reset();
}

void Program::Show() {
  // A screen reader matters where there are windows for it to read.
  spoken_.WatchScreenReader();
  form1_->show();
}

void Program::Button3Click() {
  form2_->show();
  form2_->raise();
  // The keyboard goes with it, also where no window manager hands it over,
  // so that a screen reader follows into the generator.
  form2_->activateWindow();
}

void Program::RefreshViews() {
  spoken_.SayCaptionChanges();
  ShowViews();
}

void Program::ShowViews() {
  QString status = spoken_.latency().Count() == 0
                       ? QStringLiteral("Latency: no cue yet.")
                       : QStringLiteral("Latency, frame to cue: median %1 ms of the last %2.")
                             .arg(spoken_.latency().Median(), 0, 'f', 1)
                             .arg(spoken_.latency().Count());
  if (session().Muted()) status = QStringLiteral("Sound muted (%1 brings it back). ").arg(KeysOf(KeyAction::Mute)) + status;
  if (const QString news = spoken_.StatusNews(); !news.isEmpty()) status += QLatin1Char(' ') + news;
  form1_->ShowStatus(status);
  form1_->RefreshViews();
  form2_->RefreshViews();
  RefreshAccessibleState(form2_.get());
}

void Program::RefreshSoon() {
  // News may come inside a handler, whose end refreshes the views anyway, or
  // between events, when nothing else would.
  QTimer::singleShot(0, form1_.get(), [this] { RefreshViews(); });
}

}  // namespace earsight
