// The windows' keyboard shortcuts, help and camera menu: ways to reach the
// controls for people who cannot see them.
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "Accessibility.h"
#include "Form1.h"
#include "Form2.h"
#include "KeyListWindow.h"
#include "Program.h"
#include "WindowShortcuts.h"
#include "capture/Cameras.h"
#include "keys/KeyHelp.h"

namespace earsight {

namespace {

// The keys each window takes, and of those the ones its help says, most used first.
constexpr KeyAction kMainWindowKeys[] = {
    KeyAction::Once,         KeyAction::StartStop,  KeyAction::NextMode,       KeyAction::PreviousMode,
    KeyAction::VolumeUp,     KeyAction::VolumeDown, KeyAction::BalanceLeft,    KeyAction::BalanceRight,
    KeyAction::Mute,         KeyAction::OpenGenerator, KeyAction::GeneratorPlay, KeyAction::Explain,
    KeyAction::SpeakLatency, KeyAction::ToggleSpeech, KeyAction::VoiceWithScreenReader, KeyAction::HeadphoneCheck,
    KeyAction::Help};
// A subset of the keys above, so that pressing the help key reads out a few keys, not all
// seventeen.
constexpr KeyAction kMainWindowHelp[] = {KeyAction::StartStop, KeyAction::Once,     KeyAction::NextMode,
                                         KeyAction::PreviousMode, KeyAction::VolumeUp, KeyAction::VolumeDown,
                                         KeyAction::Mute,      KeyAction::Explain,  KeyAction::OpenGenerator};
constexpr KeyAction kGeneratorKeys[] = {KeyAction::GeneratorPlay, KeyAction::CloseGenerator, KeyAction::Mute,
                                        KeyAction::Explain,       KeyAction::SpeakLatency,   KeyAction::ToggleSpeech,
                                        KeyAction::VoiceWithScreenReader, KeyAction::Help};
constexpr KeyAction kGeneratorHelp[] = {KeyAction::GeneratorPlay, KeyAction::CloseGenerator, KeyAction::Mute};

// The windows' keys as the shortcut table names them.
std::vector<KeyText> WindowKeyTexts(std::span<const KeyAction> actions) {
  // The texts follow the order of the shortcut table, not that of `actions`. An action without a
  // table entry gives no text, and one with two entries gives two.
  std::vector<KeyText> texts;
  for (const ShortcutEntry& entry : Shortcuts()) {
    if (std::find(actions.begin(), actions.end(), entry.action) != actions.end())
      texts.push_back({entry.action, KeysOf(entry.action), QString::fromUtf8(entry.what)});
  }
  return texts;
}

}  // namespace

// Both windows must exist before this runs, since the shortcuts and the menu are made on them. The
// two windows share one handler, so a key such as Mute does the same in either.
void Program::WireAccess() {
  const auto act = [this](KeyAction action) { Act(action); };
  InstallShortcuts(form1_.get(), kMainWindowKeys, act);
  InstallShortcuts(form2_.get(), kGeneratorKeys, act);

  auto* menu = new QMenu(form1_->CameraButton());
  menu->setObjectName(QStringLiteral("CameraMenu"));
  menu->setAccessibleName(QStringLiteral("Cameras"));
  menu->setAccessibleDescription(QStringLiteral("The cameras there are; the chosen one is checked."));
  form1_->CameraButton()->setMenu(menu);
  // Filled as it opens: the list is fresh, and start-up does not wait for the
  // media back end to enumerate devices.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
    // This runs before the menu is drawn, while it is not yet visible. The zero timer therefore
    // puts off choosing the first item until the event loop runs again.
    FillCameraMenu();
    // The first item takes the keyboard as the menu opens, so that a screen
    // reader says where the focus went.
    QTimer::singleShot(0, menu, [menu] {
      // By then the menu may have closed again, or the user may already be on an item, which must
      // not be taken away.
      if (menu->isVisible() && menu->activeAction() == nullptr && !menu->actions().isEmpty())
        menu->setActiveAction(menu->actions().first());
    });
  });
  RefreshViews();
}

void Program::Act(KeyAction action) {
  // Another shortcut between two help presses makes the second one speak again instead of opening
  // the list. Help itself must leave the flag alone, or its second press would never find it set.
  if (action != KeyAction::Help) helpJustSaid_ = false;
  spoken_.Act(action);
}

QString Program::KeyHelpHere() const {
  const QWidget* focus = QApplication::focusWidget();
  // With no focused widget the main window's keys are given. Comparing the top-level window makes
  // this work for whichever control of the generator has the focus.
  const bool generator = focus != nullptr && focus->window() == form2_.get();
  const std::vector<KeyText> table = WindowKeyTexts(generator ? std::span<const KeyAction>(kGeneratorKeys)
                                                              : std::span<const KeyAction>(kMainWindowKeys));
  const QString more = QStringLiteral("%1 again shows all keys.").arg(SpokenKeyNames(KeysOf(KeyAction::Help)));
  return SpokenKeyHelp(table, DescribeFocus(focus), generator ? std::span<const KeyAction>(kGeneratorHelp)
                                                             : std::span<const KeyAction>(kMainWindowHelp),
                       more);
}

QString Program::WholeKeyList() {
  QStringList lines{QStringLiteral("earsight keys"), QString(), QStringLiteral("In the main window:")};
  lines << KeyListLines(WindowKeyTexts(kMainWindowKeys));
  lines << QString() << QStringLiteral("In the sound generator window:");
  lines << KeyListLines(WindowKeyTexts(kGeneratorKeys));
  // Unlike the lines above, which come from the shortcut table, these are written by hand and must
  // be kept in step with what the controls do.
  lines << QString() << QStringLiteral("On the focused control:")
        << QStringLiteral("Tab, Shift+Tab: the next or the previous control")
        << QStringLiteral("Space, Return: press the focused button or open the camera menu")
        << QStringLiteral("Up, Down: step a number field, choose an analysis mode, a generator mode or a waveform")
        << QStringLiteral("Left, Right, Home, End: move the balance")
        << QStringLiteral("Escape: close this list");
  return lines.join(QLatin1Char('\n'));
}

void Program::Help() {
  QWidget* focus = QApplication::focusWidget();
  // Help pressed twice on the Start button speaks, then opens the list; with a Tab in between, the
  // second press speaks about the new control. No focus at both presses also counts as the same
  // place.
  if (helpJustSaid_ && focus == helpFocus_) {
    helpJustSaid_ = false;  // closed, the list leaves F1 speaking again
    if (keyList_ == nullptr) keyList_ = new KeyListWindow(form1_.get());
    // Without a focused widget there is no window to take from it, so the main window stands in.
    keyList_->ShowList(WholeKeyList(), focus != nullptr ? focus->window() : form1_.get());
    return;
  }
  spoken_.Say(KeyHelpHere());
  helpJustSaid_ = true;
  helpFocus_ = focus;
}

void Program::ChooseCamera(int index) {
  spoken_.ChooseCamera(index);
  RefreshViews();
}

void Program::FillCameraMenu() {
  QMenu* menu = form1_->CameraButton()->menu();
  // Deletes the items of the last opening along with their connections, so that a camera is not
  // listed twice.
  menu->clear();
  const QStringList names = CameraNames();
  const GstCaptureDriver* driver = spoken_.captureDriver();
  // Without a driver, -1 equals no item's index and nothing is checked.
  const int current = driver == nullptr ? -1 : FindCamera(driver->Source().camera, names);
  if (names.isEmpty()) {
    // Enabled, so that the keyboard reaches it and a screen reader reads it;
    // choosing it says what to do.
    QAction* none = menu->addAction(QStringLiteral("No camera found"));
    QObject::connect(none, &QAction::triggered, menu, [this] {
      spoken_.TellCameraNews(QStringLiteral("No camera found. Connect a camera and open the camera menu again."));
      RefreshViews();
    });
    return;
  }
  for (int i = 0; i < names.size(); ++i) {
    // The name is put in last, so a "%1" inside a camera's name stays as it is. The first camera
    // reads "0: " and its name.
    QAction* item = menu->addAction(QStringLiteral("%1: %2").arg(i).arg(names[i]));
    item->setCheckable(true);
    item->setChecked(i == current);
    // `i` is captured by value, as the loop has moved on when the item is chosen. It is the
    // position in the list read at this opening.
    QObject::connect(item, &QAction::triggered, menu, [this, i] { ChooseCamera(i); });
  }
}

}  // namespace earsight
