/*
 * Each setter settles the new value, returns if nothing changed, and otherwise stores it before
 * telling the view and then, where there is one, the program's handler. Because the state is
 * stored first, a view that echoes a change back meets the early return and the echo ends there.
 */
#include "ControlModels.h"

#include <algorithm>

namespace earsight {

void RadioGroupModel::SetItemIndex(int index, ChangedBy by) {
  // With no items the upper bound is itself -1, so any index becomes -1.
  index = std::clamp(index, -1, static_cast<int>(items_.size()) - 1);
  if (index == index_) return;
  index_ = index;
  if (OnIndexShown) OnIndexShown(index_, by);
  if (OnClick) OnClick();
}

ComboModel::ComboModel(QStringList items, int itemIndex)
    : items_(std::move(items)), index_(itemIndex),
      text_(itemIndex >= 0 && itemIndex < items_.size() ? items_[itemIndex] : QString()) {}

void ComboModel::SetItemIndex(int index) {
  index = std::clamp(index, -1, static_cast<int>(items_.size()) - 1);
  const QString text = index >= 0 ? items_[index] : QString();
  // The text counts too: after typing, the index is already -1, yet selecting -1 still has to
  // empty the text.
  if (index == index_ && text == text_) return;
  index_ = index;
  text_ = text;
  if (OnShown) OnShown(index_, text_);
  if (OnChange) OnChange();
}

void ComboModel::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  index_ = -1;
  if (OnShown) OnShown(index_, text_);
  if (OnChange) OnChange();
}

void ScrollBarModel::SetPosition(int position) {
  position = std::clamp(position, min_, max_);
  if (position == position_) return;
  position_ = position;
  if (OnShown) OnShown(position_);
  if (OnChange) OnChange();
}

void CaptionModel::SetCaption(const QString& caption, ChangedBy by) {
  if (caption == caption_) return;
  caption_ = caption;
  if (OnShown) OnShown(caption_, by);
}

}  // namespace earsight
