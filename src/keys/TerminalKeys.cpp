#include "TerminalKeys.h"

#include <QPointer>
#include <QTimer>
#include <utility>
#include <cerrno>

#include "ScreenOffKeys.h"

namespace earsight {

TerminalKeys::TerminalKeys(int fd, QObject* parent) : QObject(parent), fd_(fd), mode_(fd) {
  if (!mode_.Taken()) return;
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminalKeys::ReadKeys);
}

TerminalKeys::~TerminalKeys() = default;

void TerminalKeys::ReadKeys() {
  // One read a time the terminal has bytes: it cannot block (VMIN is 1), and
  // standard input stays in blocking mode, which the shell shares.
  char bytes[64];
  const ssize_t got = ::read(fd_, bytes, sizeof bytes);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) {
    notifier_->setEnabled(false);  // hung up: nothing more will come
    return;
  }
  const QPointer<TerminalKeys> alive(this);
  for (const TerminalKey& key : decoder_.Feed({bytes, static_cast<size_t>(got)})) {
    emit keyTyped(key);
    if (!alive) return;
    const std::optional<KeyAction> action =
        key.functionKey != 0 ? ActionOfFunctionKey(key.functionKey) : ActionOfTyped(key.typed);
    if (!action) continue;
    if (!limit_.Take(*action)) {
      // Told once the flood has passed, with its count.
      if (!std::exchange(newsPending_, true))
        QTimer::singleShot(1000, this, [this] {
          newsPending_ = false;
          if (const QString news = limit_.TakeDroppedNews(); !news.isEmpty()) emit message(news);
        });
      continue;
    }
    emit keyAction(*action);
    if (!alive) return;  // a key that ended the reader (quit)
  }
}

}  // namespace earsight
