#pragma once

#include <QAccessible>
#include <QString>
#include <QWidget>

namespace earsight::testing {

// The name a node was given. On Linux Qt reports a combo box's text as its name
// (readers take the label from a relation there), so the given name is asked of
// the widget itself when the interface answers otherwise.
inline bool HasName(QAccessibleInterface* node, const QString& name) {
  if (node->text(QAccessible::Name) == name) return true;
  auto* widget = qobject_cast<QWidget*>(node->object());
  return widget != nullptr && widget->accessibleName() == name;
}

// Finds a control the way a screen reader does: by walking the window's
// accessibility tree for the given accessible name. Null when none has it.
inline QAccessibleInterface* FindAccessible(QAccessibleInterface* node, const QString& name) {
  if (node == nullptr) return nullptr;
  if (HasName(node, name)) return node;
  for (int i = 0; i < node->childCount(); ++i) {
    if (QAccessibleInterface* found = FindAccessible(node->child(i), name)) return found;
  }
  return nullptr;
}

inline QAccessibleInterface* FindAccessible(QWidget* window, const QString& name) {
  return FindAccessible(QAccessible::queryAccessibleInterface(window), name);
}

inline QWidget* FindByAccessibleName(QWidget* window, const QString& name) {
  QAccessibleInterface* found = FindAccessible(window, name);
  return found == nullptr ? nullptr : qobject_cast<QWidget*>(found->object());
}

}  // namespace earsight::testing
