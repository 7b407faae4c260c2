#include "QuietWhileHidden.h"

#include <QAccessible>
#include <QWidget>

namespace earsight {

namespace {

void Drop(QAccessibleEvent*) {}

// Puts the handler that was there back, also when the change throws.
class DroppedUpdates {
 public:
  DroppedUpdates() : previous_(QAccessible::installUpdateHandler(Drop)) {}
  ~DroppedUpdates() { QAccessible::installUpdateHandler(previous_); }
  DroppedUpdates(const DroppedUpdates&) = delete;
  DroppedUpdates& operator=(const DroppedUpdates&) = delete;

 private:
  QAccessible::UpdateHandler previous_;
};

}  // namespace

void QuietWhileHidden(const QWidget* widget, const std::function<void()>& change) {
  if (widget->isVisible()) {
    change();
    return;
  }
  const DroppedUpdates dropped;
  change();
}

}  // namespace earsight
