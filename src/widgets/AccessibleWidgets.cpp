/*
 * Makes the program's widgets readable and operable for screen readers through Qt's accessibility
 * framework. InstallAccessibleInterfaces registers a factory that picks an adapter by class name,
 * and a handler that every accessibility update passes through. The adapters keep no copy of a
 * widget's state but ask the widget at each request. The text line and the notice send their own
 * events when their text changes, held back by timers, and two helpers give a window a focus frame
 * and buttons that answer to Return.
 */
#include "AccessibleWidgets.h"

#include <QAbstractItemView>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QAbstractScrollArea>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include "SpinEdit.h"

namespace earsight {

namespace {

// The one description, written by InstallAccessibleInterfaces and read by ApplicationAccessible.
// It is returned by reference so that it can be assigned.
QString& ApplicationDescription() {
  static QString description;
  return description;
}

// Qt describes the application by the path of its program file.
class ApplicationAccessible : public QAccessibleApplication {
 public:
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Description ? ApplicationDescription() : QAccessibleApplication::text(t);
  }
};

// Shows the combo box as a parent with its drop-down list as child 0 and, when it is editable, its
// line edit as child 1.
class ComboAccessible : public QAccessibleWidget {
 public:
  explicit ComboAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Value ? Combo()->currentText() : QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = Combo()->isEditable();
    state.expandable = true;
    state.expanded = Combo()->view()->isVisible();
    return state;
  }
  // The list, and the text entry that screen readers read the value from.
  int childCount() const override { return Combo()->lineEdit() != nullptr ? 2 : 1; }
  QAccessibleInterface* child(int index) const override {
    QObject* parts[] = {Combo()->view(), Combo()->lineEdit()};
    // The line edit stands last, so the bounds check also keeps its null pointer out: without one
    // childCount() is 1 and index 1 gives null.
    return index >= 0 && index < childCount() ? QAccessible::queryAccessibleInterface(parts[index]) : nullptr;
  }
  // Comparing pointers works because Qt caches one interface per object, so child(i) returns the
  // same pointer each time.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < childCount(); ++i)
      if (child != nullptr && child == this->child(i)) return i;
    return -1;
  }
  QStringList actionNames() const override { return QAccessibleWidget::actionNames() << showMenuAction(); }
  void doAction(const QString& action) override {
    if (action == showMenuAction()) Combo()->showPopup();
    else QAccessibleWidget::doAction(action);
  }

 private:
  // MakeInterface creates this adapter only for an EditableComboBox or a class derived from it,
  // which is what the cast relies on.
  QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

// A label's text through the text interface, read only.
class TextLineAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TextLineAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The result travels as void*, so the cast to the exact base must come first: with several
    // bases, the address of the whole object is not that of the text interface.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Value ? Text() : QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    return state;
  }

  QString text(int start, int end) const override {
    // An end that is negative or too large means the end of the text, and a reversed range gives
    // nothing. For ten characters, (7, -1) gives the last three and (5, 2) an empty string.
    if (end < 0 || end > characterCount()) end = characterCount();
    return Text().mid(start, std::max(0, end - start));
  }
  int characterCount() const override { return static_cast<int>(Text().size()); }
  // The line has no caret and no selection: positions are reported as 0, attempts to set them do
  // nothing, and -1 below means no character at that point.
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  int selectionCount() const override { return 0; }
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  // The whole text is reported as a single run without attributes, whatever offset is asked for.
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

 private:
  QString Text() const { return static_cast<TextLine*>(widget())->text(); }
};

// A spin field without the blanks that pad its text on the left (" 4" is read
// as "4"): the value, the text and the editing of its line edit, with the
// offsets moved past the padding.
class SpinAccessible : public QAccessibleWidget,
                       public QAccessibleValueInterface,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
 public:
  explicit SpinAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::SpinBox) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    // Trimmed on both sides, while the text interface below drops only the blanks on the left.
    return t == QAccessible::Value ? Spin()->lineEdit()->text().trimmed() : QAccessibleWidget::text(t);
  }
  // The line edit is read through the field.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
  }
  void doAction(const QString& action) override {
    if (action == increaseAction()) Spin()->stepBy(1);
    else if (action == decreaseAction()) Spin()->stepBy(-1);
    else QAccessibleWidget::doAction(action);
  }

  QVariant currentValue() const override { return Spin()->value(); }
  void setCurrentValue(const QVariant& value) override { Spin()->SetValue(value.toDouble()); }
  QVariant maximumValue() const override { return Spin()->maximum(); }
  QVariant minimumValue() const override { return Spin()->minimum(); }
  QVariant minimumStepSize() const override { return Spin()->stepSize(); }

  QString text(int start, int end) const override {
    if (end < 0 || end > characterCount()) end = characterCount();
    return Shown().mid(start, std::max(0, end - start));
  }
  int characterCount() const override { return static_cast<int>(Shown().size()); }
  // Offsets given to a reader start after the padding. With two blanks before "12", a cursor at 3
  // in the line edit is reported as 1, and one inside the padding as 0.
  int cursorPosition() const override { return std::max(0, Edit()->cursorPosition() - Pad()); }
  void setCursorPosition(int position) override { Edit()->setCursorPosition(position + Pad()); }
  int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
  // Without a selection the line edit answers -1, which the lower limit turns into 0 for both
  // ends.
  void selection(int, int* start, int* end) const override {
    *start = std::max(0, Edit()->selectionStart() - Pad());
    *end = std::max(0, Edit()->selectionEnd() - Pad());
  }
  // A line edit holds one selection, so adding one replaces what was selected.
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override { Edit()->deselect(); }
  // QLineEdit takes a start and a length, not an end: with one blank of padding, (1, 3) becomes
  // start 2, length 2.
  void setSelection(int, int start, int end) override { Edit()->setSelection(start + Pad(), end - start); }
  QRect characterRect(int offset) const override {
    return Text(Edit())->characterRect(offset + Pad());
  }
  int offsetAtPoint(const QPoint& point) const override {
    // A point over the padding counts as no character: with two blanks, offset 0 becomes -2 and is
    // raised to -1.
    return std::max(-1, Text(Edit())->offsetAtPoint(point) - Pad());
  }
  void scrollToSubstring(int start, int end) override { Text(Edit())->scrollToSubstring(start + Pad(), end + Pad()); }
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

  // Edits go through the line edit's own accessible interface, with the offsets moved back to
  // count the padding.
  void deleteText(int start, int end) override { Editable()->deleteText(start + Pad(), end + Pad()); }
  void insertText(int offset, const QString& text) override { Editable()->insertText(offset + Pad(), text); }
  void replaceText(int start, int end, const QString& text) override {
    Editable()->replaceText(start + Pad(), end + Pad(), text);
  }

 private:
  SpinEdit* Spin() const { return static_cast<SpinEdit*>(widget()); }
  QLineEdit* Edit() const { return Spin()->lineEdit(); }
  // The line edit's own interface counts the padding in its offsets, so callers add Pad() to what
  // they pass and subtract it from offsets that come back.
  static QAccessibleTextInterface* Text(QLineEdit* edit) {
    return QAccessible::queryAccessibleInterface(edit)->textInterface();
  }
  QAccessibleEditableTextInterface* Editable() const {
    return QAccessible::queryAccessibleInterface(Edit())->editableTextInterface();
  }
  // Counted afresh at each call, since the padding can change with the text. A text of blanks
  // alone is all padding, and Shown() is then empty.
  int Pad() const {
    const QString shown = Edit()->text();
    int pad = 0;
    while (pad < shown.size() && shown[pad] == QLatin1Char(' ')) ++pad;
    return pad;
  }
  QString Shown() const { return Edit()->text().mid(Pad()); }
};

// Named by what it shows: the notification is its text.
class NoticeAccessible : public QAccessibleWidget {
 public:
  explicit NoticeAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Notification) {}
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? static_cast<QLabel*>(widget())->text() : QAccessibleWidget::text(t);
  }
};

// A chart is read by its name and description: its view's inner parts (the
// viewport, the scroll bars that never scroll) are no objects a screen reader
// should stop on. A scroll bar that does scroll is kept.
class ChartAccessible : public QAccessibleWidget {
 public:
  explicit ChartAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Chart) {}

  int childCount() const override { return static_cast<int>(Scrolling().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QScrollBar*> bars = Scrolling();
    return index >= 0 && index < bars.size() ? QAccessible::queryAccessibleInterface(bars[index]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // An object that is no scroll bar casts to null, which the list never holds, so the answer is
    // -1.
    return child == nullptr ? -1 : static_cast<int>(Scrolling().indexOf(qobject_cast<QScrollBar*>(child->object())));
  }

 private:
  // Built anew at each request, horizontal bar first. Indexes therefore depend on which bars
  // scroll now: when only the vertical one does, it is child 0.
  QList<QScrollBar*> Scrolling() const {
    QList<QScrollBar*> bars;
    auto* area = static_cast<QAbstractScrollArea*>(widget());
    for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
      if (bar != nullptr && bar->isVisible() && bar->maximum() > bar->minimum()) bars << bar;
    return bars;
  }
};

// Qt on X tells a window's activation again when one of its popup menus opens
// and once more when it closes (the window counts as active all the while),
// and a screen reader then reads the whole window out over the menu's item.
// Those two go no further; everything else passes unchanged.
void TellAccessibilityUpdate(QAccessibleEvent* event) {
  // A QPointer turns null when the window is destroyed, so a later window at the same address is
  // not taken for it.
  static QPointer<QObject> underPopup;  // its activation was told while a popup was open
  QAccessibleInterface* iface = event->accessibleInterface();
  if (event->type() == QAccessible::StateChanged && iface != nullptr && iface->role() == QAccessible::Window &&
      static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().active) {
    QObject* window = iface->object();
    if (QApplication::activePopupWidget() != nullptr) {
      underPopup = window;
      return;
    }
    // changedStates() says only that the active state changed, so the current state is checked
    // too: a window that has lost activation is still told. The mark is cleared either way, so at
    // most one activation is dropped after a popup.
    const bool popupClosed = underPopup == window && iface->state().active;
    underPopup = nullptr;
    if (popupClosed) return;
  }
  // Qt's own delivery, which runs while no handler is installed.
  QAccessible::installUpdateHandler(nullptr);
  // With this handler still installed the call would come straight back here without end. It is
  // installed again afterwards so that the next event is filtered too.
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(TellAccessibilityUpdate);
}

// Return and Enter press a button as Space does (Qt leaves them to dialogs'
// default buttons).
class ReturnPresses : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    // Enter on the keypad carries KeypadModifier and still counts as plain; with Ctrl, Shift or
    // Alt the key goes on to the button as usual.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || !button->isEnabled()) return false;
    if (!key->isAutoRepeat()) button->click();  // a held key presses once, as Space
    // Repeats are swallowed as well, so holding the key does not reach a dialog's default button.
    return true;
  }
};

// Qt asks with the name of the object's own class first and then with those of its base classes,
// so key may name a base. Null means no adapter for this name, and Qt goes on looking.
QAccessibleInterface* MakeInterface(const QString& key, QObject* object) {
  if (object == qApp && key == QLatin1String("QApplication")) return new ApplicationAccessible;
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  // The name is taken from the meta-object because it includes the namespace, as the key does.
  if (key == QLatin1String(EditableComboBox::staticMetaObject.className())) return new ComboAccessible(widget);
  if (key == QLatin1String(TextLine::staticMetaObject.className())) return new TextLineAccessible(widget);
  if (key == QLatin1String(NoticeLine::staticMetaObject.className())) return new NoticeAccessible(widget);
  if (key == QLatin1String(SpinEdit::staticMetaObject.className())) return new SpinAccessible(widget);
  if (key == QLatin1String("QChartView")) return new ChartAccessible(widget);
  // A plain widget that is a window is a frame with a title, not a filler.
  if (key == QLatin1String("QWidget") && widget->isWindow()) return new QAccessibleWidget(widget, QAccessible::Window);
  return nullptr;
}

}  // namespace

EditableComboBox::EditableComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // Text typed and confirmed with Return is not added to the list.
  setInsertPolicy(QComboBox::NoInsert);
}

void EditableComboBox::KeepTextSelected() {
  // Acts only while the combo box has the focus; at other times the selection is left alone.
  if (hasFocus() && lineEdit() != nullptr) lineEdit()->selectAll();
}

void EditableComboBox::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  // Selected after the base class has handled the focus, so that the first key typed replaces the
  // whole text.
  if (lineEdit() != nullptr) lineEdit()->selectAll();
}

TextLine::TextLine(QWidget* parent) : QWidget(parent) {
  // A text that changes with every frame is told at most once a second: more
  // would flood a screen reader, which reads the current text when asked.
  told_.setSingleShot(true);
  told_.setInterval(1000);
  connect(&told_, &QTimer::timeout, this, &TextLine::Tell);
}

void TextLine::ShowText(const QString& shown) {
  if (text_ == shown) return;
  text_ = shown;
  update();
  // A running timer is not restarted, or a text changing with every frame would put off the
  // telling for ever. Texts at 0, 400 and 900 ms give one telling at 1000 ms, with the last of
  // them.
  if (!told_.isActive()) told_.start();
}

void TextLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
}

void TextLine::Tell() {
  // A text that has returned to what was last told needs no event. While no reader is active
  // toldText_ stays as it is, so a later event still describes the change from the last text
  // really told.
  if (!QAccessible::isActive() || text_ == toldText_) return;
  // The event carries the old text as removed and the new one as inserted at 0, so it is built
  // before toldText_ is overwritten.
  QAccessibleTextUpdateEvent event(this, 0, toldText_, text_);
  toldText_ = text_;
  QAccessible::updateAccessibility(&event);
}

namespace {
// How long a notice waits for a screen reader to connect: its bridge comes up
// within moments of the start, or there is none.
constexpr int kReaderWaitMs = 100;
// 100 waits of 100 ms: ten seconds in all.
constexpr int kReaderWaits = 100;
}  // namespace

NoticeLine::NoticeLine(QWidget* parent) : QLabel(parent) {
  waitForReader_.setInterval(kReaderWaitMs);
  connect(&waitForReader_, &QTimer::timeout, this, [this] {
    if (QAccessible::isActive()) Raise();
    // waited_ counts the looks that found no reader. Post does not reset it, so the ten seconds
    // are shared by all notices rather than granted to each.
    if (QAccessible::isActive() || ++waited_ >= kReaderWaits) waitForReader_.stop();
  });
}

// The label changes at once in every case; only the announcement may wait. A second notice posted
// during the wait replaces the text, and the single event raised later announces the newest one.
// Once the waits are used up without a reader, a notice is only shown.
void NoticeLine::Post(const QString& shown) {
  setText(shown);
  if (QAccessible::isActive()) {
    waitForReader_.stop();
    Raise();
  } else if (waited_ < kReaderWaits && !waitForReader_.isActive()) {
    waitForReader_.start();
  }
}

void NoticeLine::Raise() {
  // The event carries no text: a reader asks for the object's name, which NoticeAccessible takes
  // from the label. The text must therefore be set before this is sent.
  QAccessibleEvent event(this, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&event);
}

// One frame follows the focus around the window. It is the window's child and also the context of
// the connection, so both end with the window.
void ShowFocusFrame(QWidget* window) {
  auto* frame = new QFocusFrame(window);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
  frame->setPalette(palette);
  QObject::connect(qApp, &QApplication::focusChanged, frame, [frame, window](QWidget*, QWidget* now) {
    // Focus that goes to another window, or nowhere, leaves the frame where it was.
    if (now != nullptr && now->window() == window) frame->setWidget(now);
  });
}

// Reaches only the buttons that exist at the time of the call, so it belongs after the window is
// built. One filter, owned by the window, serves them all.
void PressButtonsOnReturn(QWidget* window) {
  auto* filter = new ReturnPresses(window);
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    // Check boxes and radio buttons are QAbstractButtons too; they are left out and keep Qt's
    // handling of Return.
    if (qobject_cast<QPushButton*>(button) != nullptr || qobject_cast<QToolButton*>(button) != nullptr)
      button->installEventFilter(filter);
  }
}

void InstallAccessibleInterfaces(const QString& applicationDescription) {
  // Set at each call, so calling again changes the description, while the factory and the handler
  // below are installed once.
  ApplicationDescription() = applicationDescription;
  static const bool installed = [] {
    QAccessible::installFactory(MakeInterface);
    QAccessible::installUpdateHandler(TellAccessibilityUpdate);
    return true;
  }();
  (void)installed;
}

}  // namespace earsight
