#pragma once

#include <QButtonGroup>
#include <QGroupBox>

#include "platform/ControlModels.h"
#include "platform/EventGuard.h"

class QComboBox;
class QScrollBar;
class QAbstractButton;

namespace earsight {

// The view of a RadioGroupModel: a captioned box of radio buttons, one per item.
// As in a desktop's radio groups, Tab stops on the checked button and the arrow
// keys check the next or previous one, as a click on it would.
class RadioGroupBox : public QGroupBox {
  Q_OBJECT
 public:
  RadioGroupBox(RadioGroupModel& model, EventGuard& guard, const QString& caption, QWidget* parent);
  QAbstractButton* Button(int index) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowIndex(int index);
  void Choose(int index);

  RadioGroupModel& model_;
  EventGuard& guard_;
  QButtonGroup group_;
};

// Two-way bindings between a model and a stock widget.
void Bind(ComboModel& model, EventGuard& guard, QComboBox* view);
void Bind(ScrollBarModel& model, EventGuard& guard, QScrollBar* view);
void Bind(CaptionModel& model, QAbstractButton* view);

}  // namespace earsight
