/*
 * Builds the help a voice speaks and the list of lines for a table of keys. SpokenKeyHelp looks
 * each action up with Find, words it with Sentence, which passes the key names through
 * SpokenKeyNames, and joins the parts with spaces. KeyListLines keeps the key names as the table
 * writes them.
 */
#include "KeyHelp.h"

#include <QRegularExpression>
#include <algorithm>

namespace earsight {

namespace {

const KeyText* Find(std::span<const KeyText> table, KeyAction action) {
  const auto found = std::find_if(table.begin(), table.end(), [action](const KeyText& k) { return k.action == action; });
  return found == table.end() ? nullptr : &*found;
}

// "F5" with "single acquisition" becomes "F5, single acquisition."
QString Sentence(const KeyText& key) { return QStringLiteral("%1, %2.").arg(SpokenKeyNames(key.keys), key.what); }

}  // namespace

QString SpokenKeyNames(QString keys) {
  // Whole words only: "Esc" but not the "Esc" of "Escape".
  static const struct {
    QRegularExpression short_;
    QString spoken;
  } names[] = {{QRegularExpression(QStringLiteral("\\bCtrl\\b")), QStringLiteral("Control")},
               {QRegularExpression(QStringLiteral("\\bPgDown\\b")), QStringLiteral("Page Down")},
               {QRegularExpression(QStringLiteral("\\bPgUp\\b")), QStringLiteral("Page Up")},
               {QRegularExpression(QStringLiteral("\\bEsc\\b")), QStringLiteral("Escape")},
               {QRegularExpression(QStringLiteral("\\bDel\\b")), QStringLiteral("Delete")},
               {QRegularExpression(QStringLiteral("\\bIns\\b")), QStringLiteral("Insert")}};
  // Replaced one after another in the local copy: "Ctrl+Esc" becomes "Control+Escape", and a later
  // pattern finds nothing to change in the words already put in.
  for (const auto& name : names) keys.replace(name.short_, name.spoken);
  return keys;
}

QString SpokenKeyHelp(std::span<const KeyText> table, const FocusedControl& focus, std::span<const KeyAction> main,
                      const QString& more) {
  QStringList parts;
  std::vector<KeyAction> said;
  if (!focus.name.isEmpty()) parts << focus.name + QLatin1Char('.');
  if (!focus.ownKeys.isEmpty()) parts << focus.ownKeys;
  for (KeyAction action : focus.keys) {
    if (const KeyText* key = Find(table, action)) parts << Sentence(*key);
    // Noted even when the table has no such action; main is then not searched for it again.
    said.push_back(action);
  }
  bool first = true;
  for (KeyAction action : main) {
    if (std::find(said.begin(), said.end(), action) != said.end()) continue;
    const KeyText* key = Find(table, action);
    if (key == nullptr) continue;
    // Where the control's own keys were said, the window's begin anew.
    if (first && !parts.isEmpty()) parts << QStringLiteral("Also:");
    first = false;
    parts << Sentence(*key);
    // An action listed twice in main is said once.
    said.push_back(action);
  }
  if (!more.isEmpty()) parts << more;
  return parts.join(QLatin1Char(' '));
}

QStringList KeyListLines(std::span<const KeyText> table) {
  QStringList lines;
  for (const KeyText& key : table) lines << QStringLiteral("%1: %2").arg(key.keys, key.what);
  return lines;
}

}  // namespace earsight
