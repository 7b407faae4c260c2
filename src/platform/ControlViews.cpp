/*
 * Ties each control model to its Qt widget in both directions. The widget is first filled from the
 * model; after that a user's action runs the model's setter inside the EventGuard, and the model's
 * shown callback updates the widget. The lambdas hold the model and guard by reference and the
 * view by plain pointer, so model and guard must outlive the view's signals, and the model must
 * not change once its view is gone.
 */
#include "ControlViews.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>

#include "QuietWhileHidden.h"

namespace earsight {

RadioGroupBox::RadioGroupBox(RadioGroupModel& model, EventGuard& guard, const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), model_(model) {
  const QStringList& items = model_.Items();
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    button->setObjectName(QStringLiteral("item%1").arg(i));
    // Items stacked from the top, inside the caption's frame.
    button->setGeometry(8, 18 + i * 19, 200, 19);
    group_.addButton(button, i);
    connect(button, &QRadioButton::clicked, this, [this, &guard, i] { guard.Run([&] { model_.SetItemIndex(i); }); });
  }
  ShowIndex(model_.ItemIndex());
  model_.OnIndexShown = [this](int index) { ShowIndex(index); };
}

QAbstractButton* RadioGroupBox::Button(int index) const { return group_.button(index); }

void RadioGroupBox::ShowIndex(int index) {
  QuietWhileHidden(this, [&] {
    // Exclusive groups cannot show "nothing checked"; lift it for -1.
    group_.setExclusive(false);
    // setChecked raises toggled but not clicked, so showing an index does not run the click
    // handler again.
    for (QAbstractButton* button : group_.buttons()) button->setChecked(group_.id(button) == index);
    group_.setExclusive(true);
  });
}

void Bind(ComboModel& model, EventGuard& guard, QComboBox* view) {
  view->addItems(model.Items());
  view->setCurrentIndex(model.ItemIndex());
  view->setEditText(model.Text());
  model.OnShown = [view](int index, const QString& text) {
    const QSignalBlocker block(view);
    if (index >= 0) view->setCurrentIndex(index);
    // Typed text comes back here through the model. Setting the same text again would move the
    // cursor to the end while the user is still editing in the middle.
    if (view->currentText() != text) view->setEditText(text);
  };
  // activated is raised by the user's choice, not by setCurrentIndex, so filling the view does not
  // reach the model.
  QObject::connect(view, qOverload<int>(&QComboBox::activated), view,
                   [&model, &guard](int index) { guard.Run([&] { model.SetItemIndex(index); }); });
  if (view->lineEdit() != nullptr) {
    QObject::connect(view->lineEdit(), &QLineEdit::textEdited, view,
                     [&model, &guard](const QString& text) { guard.Run([&] { model.SetText(text); }); });
  }
}

void Bind(ScrollBarModel& model, EventGuard& guard, QScrollBar* view) {
  // The range goes first, since the scroll bar would clamp the position to its old range. Both
  // calls precede the connection, so they raise no event.
  view->setRange(model.Min(), model.Max());
  view->setValue(model.Position());
  model.OnShown = [view](int position) {
    // Unlike activated, valueChanged also follows a setValue from code; unblocked, each position
    // the program sets would return as a guarded event.
    const QSignalBlocker block(view);
    view->setValue(position);
  };
  QObject::connect(view, &QScrollBar::valueChanged, view, [&model, &guard](int value) { guard.Run([&] { model.SetPosition(value); }); });
}

void Bind(CaptionModel& model, QAbstractButton* view) {
  view->setText(model.Caption());
  model.OnShown = [view](const QString& caption) { view->setText(caption); };
}

}  // namespace earsight
