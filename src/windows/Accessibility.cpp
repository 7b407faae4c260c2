/*
 * Gives the controls of two windows the names, descriptions and key lists that a screen reader
 * reads. Tables of entries are looked up by object name, and Apply writes each onto its widget,
 * keeping the fixed parts there as dynamic properties. RefreshAccessibleState reads those
 * properties to rebuild the names that follow a button's caption and the descriptions that carry a
 * checked radio item, and DescribeFocus reads the stored keys for the focused control. So a window
 * must be described before a refresh has any effect, and refreshed again after a caption or
 * checked item changes.
 */
#include "Accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QChartView>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

#include "keys/Shortcuts.h"
#include "widgets/AccessibleWidgets.h"
#include "widgets/ControlViews.h"
#include "widgets/QuietWhileHidden.h"
#include "widgets/SpinEdit.h"

namespace earsight {

namespace {

constexpr char kBase[] = "earsightDescription";  // the fixed part of a description
constexpr char kStateful[] = "earsightStateful";  // its description carries the checked item
constexpr char kCaptionNames[] = "earsightCaptionNames";  // a button's name for each caption
constexpr char kKeys[] = "earsightKeys";  // the program's keys that belong to the control

struct CaptionName {
  const char* caption;
  const char* name;
};

struct Entry {
  const char* object;  // object name; empty for the window itself
  const char* name;
  const char* description;
  // The lists refer to arrays that live as long as the braced table they are written in, so an
  // Entry must not be kept beyond its table.
  std::initializer_list<KeyAction> keys = {};
  bool stateful = false;
  // A button whose caption carries state is named after its caption, so that a
  // screen reader hears the change; `name` then names it for other captions.
  std::initializer_list<CaptionName> captionNames = {};
};

// Appends the key texts to the description, in the form "Opens it. Keys: A, B."; without keys the
// description comes back unchanged.
QString WithKeys(const char* description, std::initializer_list<KeyAction> keys) {
  QString text = QString::fromUtf8(description);
  if (keys.size() == 0) return text;
  QStringList shown;
  for (KeyAction key : keys) shown << KeysOf(key);
  return text + QStringLiteral(" Keys: %1.").arg(shown.join(QStringLiteral(", ")));
}

// Writes one table row onto its widget. For a button with caption names the name set here is
// provisional: RefreshAccessibleState replaces it, which is why both Describe functions end with
// that call.
void Apply(QWidget* window, QWidget* parentScope, const Entry& entry) {
  // findChild searches all descendants and returns one match, so an object name must be unique
  // within its window. ComboBox1, Chart1, Label1 and DDSpinEdit1 occur in both tables, so the
  // search has to start from the window being described.
  QWidget* w = *entry.object == '\0' ? window : parentScope->findChild<QWidget*>(QLatin1String(entry.object));
  if (w == nullptr) return;  // a control this build does not have
  w->setAccessibleName(QString::fromUtf8(entry.name));
  const QString description = WithKeys(entry.description, entry.keys);
  // The description without any state, kept so that a refresh can put a new prefix before it
  // instead of piling prefixes up.
  w->setProperty(kBase, description);
  w->setProperty(kStateful, entry.stateful);
  w->setAccessibleDescription(description);
  // Stored as plain ints; DescribeFocus casts them back to KeyAction.
  QVariantList keys;
  for (KeyAction key : entry.keys) keys << static_cast<int>(key);
  w->setProperty(kKeys, keys);
  if (entry.captionNames.size() > 0) {
    QVariantMap names{{QString(), QString::fromUtf8(entry.name)}};  // for captions not listed
    for (const CaptionName& caption : entry.captionNames)
      names.insert(QLatin1String(caption.caption), QString::fromUtf8(caption.name));
    // Set only where captions are listed: RefreshAccessibleState recognises such buttons by this
    // property being valid.
    w->setProperty(kCaptionNames, names);
  }
  // Sighted keyboard users find the keys in the tooltip; a tooltip the window
  // already has (the volume's range) stays.
  if (entry.keys.size() > 0 && w->toolTip().isEmpty() && w != window) {
    QStringList shown;
    for (KeyAction key : entry.keys) shown << KeysOf(key);
    w->setToolTip(shown.join(QStringLiteral(", ")));
  }
}

// The waveform choices, in English, for both songs.
void DescribeShapes(QWidget* window, const char* group) {
  auto* box = window->findChild<RadioGroupBox*>(QLatin1String(group));
  if (box == nullptr) return;
  // Indexed by the radio buttons' ids, so both arrays must keep the order of the group's items.
  const char* names[] = {"Silence", "Sine", "Square"};
  const char* descriptions[] = {"No sound.", "A sine wave.", "A square wave."};
  for (int i = 0; i < 3; ++i) {
    if (QAbstractButton* button = box->Button(i)) {
      button->setAccessibleName(QString::fromUtf8(names[i]));
      button->setAccessibleDescription(QString::fromUtf8(descriptions[i]));
    }
  }
}

// A listed caption gives its own name: "Once" on Button2 gives "Once, single acquisition". Any
// other is joined to the fallback stored under the empty key, so a caption "Wait" there would give
// "Wait, Single acquisition".
QString NameForCaption(const QWidget* button, const QString& caption) {
  const QVariantMap names = button->property(kCaptionNames).toMap();
  return names.value(caption, QStringLiteral("%1, %2").arg(caption, names.value(QString()).toString())).toString();
}

// What the keys of the control itself do, by its kind.
QString OwnKeys(const QWidget* w) {
  // The specific kinds must be tested before QAbstractButton, from which tool and radio buttons
  // also derive. A tool button without a menu falls through to the plain press text.
  if (const auto* tool = qobject_cast<const QToolButton*>(w); tool != nullptr && tool->menu() != nullptr)
    return QStringLiteral("Space or Return opens its menu.");
  if (qobject_cast<const QRadioButton*>(w) != nullptr) return QStringLiteral("Up and Down choose another.");
  if (qobject_cast<const QAbstractButton*>(w) != nullptr) return QStringLiteral("Space or Return presses it.");
  if (qobject_cast<const SpinEdit*>(w) != nullptr) return QStringLiteral("Up and Down step it; or type a number.");
  if (qobject_cast<const QComboBox*>(w) != nullptr) return QStringLiteral("Up and Down choose; or type a name.");
  if (qobject_cast<const QScrollBar*>(w) != nullptr)
    return QStringLiteral("Left and Right move it; Home and End go to the ends.");
  if (qobject_cast<const TextLine*>(w) != nullptr) return QStringLiteral("A text to read.");
  if (qobject_cast<const QChartView*>(w) != nullptr) return QStringLiteral("A picture; its description tells it.");
  return {};
}

}  // namespace

// Gives the name, key hint and program keys of the control that has the focus. The result is empty
// when `focus` is null or when the climb reaches the window without meeting a name, so the
// window's own name is not taken for a control's.
FocusedControl DescribeFocus(const QWidget* focus) {
  // The focus may sit in a part (a combo box's text): the control is the
  // nearest named one around it.
  const QWidget* control = focus;
  // For example, an unnamed line edit inside DDSpinEdit1 climbs to the spin box, which gives
  // "Volume" and its three keys.
  while (control != nullptr && !control->isWindow() && control->accessibleName().isEmpty())
    control = control->parentWidget();
  if (control == nullptr || control->isWindow()) return {};
  FocusedControl described{control->accessibleName(), OwnKeys(control), {}};
  // A control without stored keys yields an empty list here, so `keys` stays empty.
  for (const QVariant& key : control->property(kKeys).toList()) described.keys.push_back(static_cast<KeyAction>(key.toInt()));
  return described;
}

void DescribeMainWindow(QWidget* form1) {
  // Rows are filled by position, so one that lists caption names must spell out `false` for
  // `stateful` first. The texts state ranges and colours that are not derived from the controls,
  // so they have to be kept in step by hand.
  const Entry entries[] = {
      {"", "earsight main window",
       "The picture shows the camera preview at the top left and, below it, the last analysed frame with its "
       "gradient image and band image."},
      {"Label2", "Time step in milliseconds", "Labels the time step field after it."},
      {"DDSpinEdit2", "Time step, milliseconds", "Time between two frames of a repeating run."},
      {"ComboBox1", "Analysis mode",
       "What a frame becomes: three tram modes (brightness, contrast, strongest horizontal gradient) move the "
       "tram sound between the ears; the bird mode plays two-tone pulses for seven bands of the frame.",
       {KeyAction::NextMode, KeyAction::PreviousMode}},
      {"Button2", "Single acquisition",
       "Grabs one frame, analyses it and plays its cue; shows Stop while a tram cue plays.", {KeyAction::Once}, false,
       {{"Once", "Once, single acquisition"}, {"Stop", "Stop, the tram sound"}}},
      {"Button1", "Repeating run", "Starts or stops taking a frame every time step.", {KeyAction::StartStop}, false,
       {{"Start", "Start, repeating run"}, {"Stop", "Stop, repeating run"}}},
      {"Label1", "Output volume", "Labels the volume field below it."},
      {"DDSpinEdit1", "Volume", "Volume of the cues and the generator (not the voice), 0 to 65535.",
       {KeyAction::VolumeUp, KeyAction::VolumeDown, KeyAction::Mute}},
      {"ScrollBar1", "Balance", "Stereo balance of the tram sound: 0 full left, 50 the middle, 100 full right.",
       {KeyAction::BalanceLeft, KeyAction::BalanceRight}},
      {"MediaPlayer1", "Tram sound player", "Play, pause, stop and rewind the tram sound of the last cue."},
      {"Play", "Tram sound play", "Plays the tram sound."},
      {"Pause", "Tram sound pause", "Pauses the tram sound."},
      {"Stop", "Tram sound stop", "Stops the tram sound."},
      {"Back", "Tram sound back", "Rewinds the tram sound to its start."},
      {"Button3", "Open sound generator", "Opens the two-tone generator window.", {KeyAction::OpenGenerator}},
      {"Chart1", "Analysis chart",
       "Profiles across the frame's columns: red brightness and green contrast (tram modes), yellow horizontal "
       "gradient, and blue points at the strongest and weakest edge of each of the seven bands (bird mode)."},
      {"CameraButton", "Camera", "Chooses the camera the next acquisition uses."},
      {"StatusLine", "Status", "Median latency from a frame to its cue, the mute, and camera news.",
       {KeyAction::SpeakLatency, KeyAction::Explain, KeyAction::ToggleSpeech}},
  };
  for (const Entry& entry : entries) Apply(form1, form1, entry);
  // Replaces the provisional names: with the caption "Start", Button1 changes from "Repeating run"
  // to "Start, repeating run".
  RefreshAccessibleState(form1);
}

void DescribeGeneratorWindow(QWidget* form2) {
  // The `true` on rgL and rgR makes the refresh put the checked waveform before their text, as in
  // "Now Sine. Silence, sine or square."
  const Entry entries[] = {
      // No keys here: the caption stays the last thing said.
      {"", "Sound generator", "Two tones, one per song, each with its own left and right level."},
      {"btnPlay", "Generator play", "Plays the two songs, or stops them.", {KeyAction::GeneratorPlay}, false,
       {{"Play", "Play, sound generator"}, {"Stop", "Stop, sound generator"}}},
      {"GroupBox1", "First song", "Waveform, frequency and levels of the first tone."},
      {"GroupBox2", "Second song", "Waveform, frequency and levels of the second tone."},
      {"seLfreq", "First song frequency, hertz", "The first tone's pitch, 1 to 20000 hertz."},
      {"se1LLev", "First song left level", "Loudness of the first tone in the left ear, 0 to 32767."},
      {"se1RLev", "First song right level", "Loudness of the first tone in the right ear, 0 to 32767."},
      {"rgL", "First song waveform", "Silence, sine or square.", {}, true},
      {"seRfreq", "Second song frequency, hertz", "The second tone's pitch, 1 to 20000 hertz."},
      {"se2LLev", "Second song left level", "Loudness of the second tone in the left ear, 0 to 32767."},
      {"se2RLev", "Second song right level", "Loudness of the second tone in the right ear, 0 to 32767."},
      {"rgR", "Second song waveform", "Silence, sine or square.", {}, true},
      {"Label3", "First song frequency in hertz", "Labels the first song's frequency field."},
      {"Label4", "First song signal level, left",
       "Labels the first song's left level field and the right one after it."},
      {"Label6", "Second song frequency in hertz", "Labels the second song's frequency field."},
      {"Label7", "Second song signal level, left",
       "Labels the second song's left level field and the right one after it."},
      {"ComboBox1", "Generator mode", "Pulse plays one block; Continuous plays until stopped."},
      {"Chart1", "Pulse chart", "The last block's wave over milliseconds: red the left channel, green the right."},
      {"Label1", "Block size, 1024 bytes times the multiplier", "Labels the block size multiplier after it."},
      {"DDSpinEdit1", "Block size multiplier", "The output block holds 1024 bytes times this number, 1 to 1024."},
  };
  for (const Entry& entry : entries) Apply(form2, form2, entry);
  // The radio buttons must be named before the refresh, which copies the checked button's
  // accessible name into the group's description; a checked button without a name would read as
  // "Nothing chosen."
  DescribeShapes(form2, "rgL");
  DescribeShapes(form2, "rgR");
  RefreshAccessibleState(form2);
}

// Rebuilds the changing names and descriptions from what the widgets show now. It writes only
// where the text differs, so repeated calls raise no repeated notifications. Only descendants are
// visited; the window keeps the texts Apply gave it.
void RefreshAccessibleState(QWidget* window) {
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (auto* button = qobject_cast<QAbstractButton*>(w); button != nullptr && w->property(kCaptionNames).isValid()) {
      const QString name = NameForCaption(button, button->text());
      // Qt tells assistive technology itself, unless the window is hidden.
      if (button->accessibleName() != name) QuietWhileHidden(w, [&] { w->setAccessibleName(name); });
      continue;
    }
    auto* box = qobject_cast<RadioGroupBox*>(w);
    if (box == nullptr || !w->property(kStateful).toBool()) continue;
    QString state;
    // Ids run from 0 without gaps, and Button() returns null past the last one, which ends the
    // loop.
    for (int i = 0; QAbstractButton* b = box->Button(i); ++i)
      if (b->isChecked()) state = b->accessibleName();
    // `state` is still empty when no button is checked, as after an item index of -1.
    state = state.isEmpty() ? QStringLiteral("Nothing chosen. ") : QStringLiteral("Now %1. ").arg(state);
    const QString description = state + w->property(kBase).toString();
    if (w->accessibleDescription() == description) continue;
    // The box carries the mark of its last change, so a waveform set by the program is updated
    // silently, while one the user chose is announced if the box is visible.
    QuietWhileHidden(w, [&] { w->setAccessibleDescription(description); });
  }
}

}  // namespace earsight
