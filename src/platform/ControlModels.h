#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "ChangedBy.h"

namespace earsight {

// Widget-free state of the simple controls that the program's logic reads and
// writes. Views (the windows) follow them through the On...Shown callbacks.

// A radio group: the item index is -1 (nothing checked) or the checked item.
class RadioGroupModel {
 public:
  RadioGroupModel(QStringList items, int itemIndex) : items_(std::move(items)), index_(itemIndex) {}

  int ItemIndex() const { return index_; }
  // Clamps to -1..count-1; a new index checks its button and raises OnClick
  // once. The program sets it on its own; a click or a key on it is the user's.
  void SetItemIndex(int index, ChangedBy by = ChangedBy::Program);
  const QStringList& Items() const { return items_; }

  std::function<void()> OnClick;
  std::function<void(int, ChangedBy)> OnIndexShown;

 private:
  QStringList items_;
  int index_;
};

// A combo box with an editable text: an item is selected only while the text is
// the text that selecting it put there; typed text leaves no item selected.
class ComboModel {
 public:
  ComboModel(QStringList items, int itemIndex);

  int ItemIndex() const { return index_; }
  void SetItemIndex(int index);
  const QString& Text() const { return text_; }
  // What the user typed.
  void SetText(const QString& text);
  const QStringList& Items() const { return items_; }

  std::function<void()> OnChange;
  std::function<void(int, const QString&)> OnShown;

 private:
  QStringList items_;
  int index_;
  QString text_;
};

// A horizontal scroll bar with a position in 0..Max.
class ScrollBarModel {
 public:
  ScrollBarModel(int minimum, int maximum, int position)
      : min_(minimum), max_(maximum), position_(position) {}

  int Position() const { return position_; }
  int Max() const { return max_; }
  int Min() const { return min_; }
  // Clamped to the range; a new position raises OnChange once.
  void SetPosition(int position);

  std::function<void()> OnChange;
  std::function<void(int)> OnShown;

 private:
  int min_, max_, position_;
};

// A button caption that carries state ("Start"/"Stop", "Play"/"Stop", ...).
class CaptionModel {
 public:
  explicit CaptionModel(QString caption) : caption_(std::move(caption)) {}

  const QString& Caption() const { return caption_; }
  bool Is(const char* text) const { return caption_ == QLatin1String(text); }
  // A caption changes as the state it shows changes: by default through
  // something the user did (a click, a key); a cue's own start or stop says so.
  void SetCaption(const QString& caption, ChangedBy by = ChangedBy::User);

  std::function<void(const QString&, ChangedBy)> OnShown;

 private:
  QString caption_;
};

}  // namespace earsight
