/*
 * Suppresses accessibility notifications by swapping Qt's process-wide update handler for an empty
 * one while a change runs.
 */
#include "QuietWhileHidden.h"

#include <QAccessible>
#include <QVariant>
#include <QWidget>

namespace earsight {

namespace {

constexpr char kByProgram[] = "earsightChangedByProgram";

void Drop(QAccessibleEvent*) {}

// Puts the handler that was there back, also when the change throws.
class DroppedUpdates {
 public:
  // installUpdateHandler returns the handler it replaces, so nested scopes each restore what they
  // found.
  DroppedUpdates() : previous_(QAccessible::installUpdateHandler(Drop)) {}
  ~DroppedUpdates() { QAccessible::installUpdateHandler(previous_); }
  DroppedUpdates(const DroppedUpdates&) = delete;
  DroppedUpdates& operator=(const DroppedUpdates&) = delete;

 private:
  QAccessible::UpdateHandler previous_;
};

}  // namespace

void Quietly(const std::function<void()>& change) {
  const DroppedUpdates dropped;
  change();
}

void QuietWhileHidden(const QWidget* widget, const std::function<void()>& change) {
  // A widget never marked has no such property, which reads as false, so its changes are announced
  // while it is visible.
  if (widget->isVisible() && !widget->property(kByProgram).toBool()) {
    change();
    return;
  }
  Quietly(change);
}

void MarkChangedBy(QWidget* widget, ChangedBy by) { widget->setProperty(kByProgram, by == ChangedBy::Program); }

}  // namespace earsight
