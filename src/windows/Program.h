#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "program/SpokenProgram.h"
#include "ui/AnalysisPresenter.h"

class QWidget;

namespace earsight {

class Form1;
class Form2;
class FramePreview;
class KeyListWindow;
class QtMessageSink;

// The program with its two windows: the spoken program, shown. The main
// window's buttons, the generator's window, the status line, the charts, the
// camera menu and the help that follows the keyboard's focus are the windows'
// own; everything else is the spoken program's, which `run` uses alone.
// A test makes a fresh one in one line.
class Program {
 public:
  explicit Program(const ProgramOptions& options);
  ~Program();

  Session& session() { return spoken_.session(); }
  const Session& session() const { return spoken_.session(); }
  SpokenProgram& spoken() { return spoken_; }
  Form1* form1() const { return form1_.get(); }
  Form2* form2() const { return form2_.get(); }
  // The session's controls and output volume, as the windows show them.
  MainPanel& panel() { return session().panel(); }
  WaveVolume& volume() { return session().sound().volume(); }
  QtIntervalTimer& Timer1() { return session().Timer1(); }
  LatencyMeter& latency() { return spoken_.latency(); }
  ProfileKeeper& keptSettings() { return spoken_.keptSettings(); }
  const std::vector<BirdBand>& lastBands() const { return spoken_.lastBands(); }

  // Start-up: the main window shown (which runs FormShow), the generator hidden.
  void Show();
  // The main window's handlers: Start/Stop, Once, and the generator's opening.
  void Button1Click() { spoken_.Button1Click(); }
  void Button2Click() { spoken_.Button2Click(); }
  void Button3Click();

  // A keyboard shortcut: the same handler as the control it stands for.
  void Act(KeyAction action);
  // Driver 0 becomes the camera of this index (the camera menu, --camera).
  void ChooseCamera(int index);
  void FirstRunCheck() { spoken_.FirstRunCheck(); }
  bool CheckRunning() const { return spoken_.CheckRunning(); }
  QString ExplainLastCue(bool full = true) const { return spoken_.ExplainLastCue(full); }
  // The help key's text where the keyboard is now (the main window's keys
  // without a focused control).
  QString KeyHelpHere() const;
  // Every key of both windows, as the list window shows it.
  static QString WholeKeyList();
  // The list of keys, once the help key was pressed twice; null before.
  KeyListWindow* keyList() const { return keyList_; }
  GstCaptureDriver* captureDriver() { return spoken_.captureDriver(); }
  bool Speaking() const { return spoken_.Speaking(); }
  bool LeavingSpeechToScreenReader() const { return spoken_.LeavingSpeechToScreenReader(); }

  // What the main window's closing and the quit key end: the application's
  // event loop when null.
  std::function<void()> OnQuit;

 private:
  std::unique_ptr<QtMessageSink> boxes_;  // before the spoken program, which reports to them
  SpokenProgram spoken_;

  std::unique_ptr<Form1> form1_;  // the main window
  std::unique_ptr<Form2> form2_;  // the generator's window, hidden until opened

  void WireAccess();
  // What changed, said and shown (news, a choice made outside an event).
  void RefreshViews();
  // Shown only: after an event, whose changes the spoken program said.
  void ShowViews();
  void RefreshSoon();
  void FillCameraMenu();
  // Said for the focused control; pressed again on it, the whole list shown.
  void Help();

  std::unique_ptr<FramePreview> capturePreview_;  // the capture window, over form1
  std::unique_ptr<AnalysisPresenter> presenter_;
  KeyListWindow* keyList_ = nullptr;  // a window of form1's, made when first asked for
  // The help key spoke last and the focus stayed: pressed again, it shows the whole list.
  bool helpJustSaid_ = false;
  QPointer<QWidget> helpFocus_;
};

}  // namespace earsight
