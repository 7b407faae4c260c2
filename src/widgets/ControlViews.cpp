#include "ControlViews.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>

#include "AccessibleWidgets.h"
#include "QuietWhileHidden.h"

namespace earsight {

RadioGroupBox::RadioGroupBox(RadioGroupModel& model, EventGuard& guard, const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), model_(model), guard_(guard) {
  const QStringList& items = model_.Items();
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    button->setObjectName(QStringLiteral("item%1").arg(i));
    // Items stacked from the top, inside the caption's frame.
    button->setGeometry(8, 18 + i * 19, 200, 19);
    group_.addButton(button, i);
    button->installEventFilter(this);
    connect(button, &QRadioButton::clicked, this, [this, i] { Choose(i); });
  }
  ShowIndex(model_.ItemIndex());
  model_.OnIndexShown = [this](int index, ChangedBy by) {
    MarkChangedBy(this, by);
    ShowIndex(index);
  };
}

QAbstractButton* RadioGroupBox::Button(int index) const { return group_.button(index); }

void RadioGroupBox::Choose(int index) {
  guard_.Run([&] { model_.SetItemIndex(index, ChangedBy::User); });
}

void RadioGroupBox::ShowIndex(int index) {
  QuietWhileHidden(this, [&] {
    // Exclusive groups cannot show "nothing checked"; lift it for -1.
    group_.setExclusive(false);
    for (QAbstractButton* button : group_.buttons()) {
      const bool checked = group_.id(button) == index;
      button->setChecked(checked);
      // Tab stops on the checked button only (on the first while none is).
      const bool tabStop = checked || (index < 0 && group_.id(button) == 0);
      button->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    }
    group_.setExclusive(true);
  });
}

// The arrows choose the next or the previous item, round the group, and take
// the focus with them.
bool RadioGroupBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QGroupBox::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  int step = 0;
  if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right) step = 1;
  if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left) step = -1;
  auto* button = qobject_cast<QAbstractButton*>(watched);
  if (step == 0 || button == nullptr) return false;
  const int count = static_cast<int>(group_.buttons().size());
  const int next = (group_.id(button) + step + count) % count;
  Choose(next);
  if (QAbstractButton* chosen = group_.button(next)) chosen->setFocus(Qt::OtherFocusReason);
  return true;
}

void Bind(ComboModel& model, EventGuard& guard, QComboBox* view) {
  view->addItems(model.Items());
  view->setCurrentIndex(model.ItemIndex());
  view->setEditText(model.Text());
  model.OnShown = [view](int index, const QString& text) {
    const QSignalBlocker block(view);
    const QString before = view->currentText();
    if (index >= 0) view->setCurrentIndex(index);
    if (view->currentText() != text) view->setEditText(text);
    // A new item under the focus stays selected, so that typing replaces it.
    auto* editable = qobject_cast<EditableComboBox*>(view);
    if (editable != nullptr && view->currentText() != before) editable->KeepTextSelected();
  };
  QObject::connect(view, qOverload<int>(&QComboBox::activated), view,
                   [&model, &guard](int index) { guard.Run([&] { model.SetItemIndex(index); }); });
  if (view->lineEdit() != nullptr) {
    QObject::connect(view->lineEdit(), &QLineEdit::textEdited, view,
                     [&model, &guard](const QString& text) { guard.Run([&] { model.SetText(text); }); });
  }
}

void Bind(ScrollBarModel& model, EventGuard& guard, QScrollBar* view) {
  view->setRange(model.Min(), model.Max());
  view->setValue(model.Position());
  model.OnShown = [view](int position) {
    const QSignalBlocker block(view);
    view->setValue(position);
  };
  QObject::connect(view, &QScrollBar::valueChanged, view, [&model, &guard](int value) { guard.Run([&] { model.SetPosition(value); }); });
}

void Bind(CaptionModel& model, QAbstractButton* view) {
  view->setText(model.Caption());
  model.OnShown = [view](const QString& caption, ChangedBy by) {
    MarkChangedBy(view, by);
    // A button named for assistive technology is renamed by whoever names it
    // (after its caption); the caption's own notice would carry the old name.
    if (view->accessibleName().isEmpty()) QuietWhileHidden(view, [&] { view->setText(caption); });
    else Quietly([&] { view->setText(caption); });
  };
}

}  // namespace earsight
