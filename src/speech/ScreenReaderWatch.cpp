/*
 * Learns over D-Bus whether a screen reader is running, from two independent sources: a property
 * on the session bus, read once and then followed by its change signal, and a repeated look
 * through the applications on the accessibility bus. The method calls are asynchronous, so each
 * answer arrives later on the event loop. Both paths end in Update, which replaces one answer,
 * hands the other back as it stands, and emits activeChanged only when the combined answer
 * changes.
 */
#include "ScreenReaderWatch.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <memory>

namespace earsight {

namespace {

const QString kBusService = QStringLiteral("org.a11y.Bus");
const QString kBusPath = QStringLiteral("/org/a11y/bus");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kFlag = QStringLiteral("ScreenReaderEnabled");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// Qt keeps connections by name, so each look gets the same connection back instead of opening
// another.
const QString kA11yConnection = QStringLiteral("earsight-accessibility-bus");
// Screen readers as they name themselves on the accessibility bus.
const QStringList kReaders = {QStringLiteral("orca")};
constexpr int kLookMs = 3000;

// Calls a method and hands its reply to done on the event loop, never waiting.
void CallLater(const QDBusConnection& bus, const QDBusMessage& call, QObject* context,
               std::function<void(const QDBusMessage&)> done) {
  // The watcher is a child of context and the handler is bound to context too, so done never runs
  // on a destroyed object. An error, or no reply within 2000 ms, drops done and leaves the state
  // as it was.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [watcher, done = std::move(done)] {
                     watcher->deleteLater();
                     if (!watcher->isError()) done(watcher->reply());
                   });
}

}  // namespace

ScreenReaderWatch::ScreenReaderWatch(QObject* parent) : QObject(parent) {
  QDBusConnection session = QDBusConnection::sessionBus();
  if (!session.isConnected()) return;
  // Subscribed before the first read, so a change between the two is not missed. The connection is
  // made by signature text, so FlagChanged must stay a slot with exactly these parameter types.
  session.connect(kBusService, kBusPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(FlagChanged(QString, QVariantMap, QStringList)));
  ReadFlag();
  look_.setInterval(kLookMs);
  connect(&look_, &QTimer::timeout, this, &ScreenReaderWatch::LookForReader);
  look_.start();
  // The timer first fires after a whole interval; this look covers the time before it.
  LookForReader();
}

void ScreenReaderWatch::ReadFlag() {
  QDBusMessage get = QDBusMessage::createMethodCall(kBusService, kBusPath, kProperties, QStringLiteral("Get"));
  get << kStatus << kFlag;
  CallLater(QDBusConnection::sessionBus(), get, this, [this](const QDBusMessage& reply) {
    if (reply.arguments().isEmpty()) return;
    // Get wraps the property in a D-Bus variant, hence the two steps to reach the bool.
    // readerRegistered_ is read when the reply comes, not when the call was made.
    Update(reply.arguments().first().value<QDBusVariant>().variant().toBool(), readerRegistered_);
  });
}

void ScreenReaderWatch::FlagChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
  if (interface == kStatus && changed.contains(kFlag)) Update(changed.value(kFlag).toBool(), readerRegistered_);
}

void ScreenReaderWatch::LookForReader() {
  // The bus service and its interface share one name, so kBusService stands in both places.
  QDBusMessage address = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("GetAddress"));
  CallLater(QDBusConnection::sessionBus(), address, this, [this](const QDBusMessage& reply) {
    if (reply.arguments().isEmpty()) return;
    QDBusConnection bus = QDBusConnection::connectToBus(reply.arguments().first().toString(), kA11yConnection);
    if (!bus.isConnected()) return;
    QDBusMessage children = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"), kAccessible,
        QStringLiteral("GetChildren"));
    CallLater(bus, children, this, [this, bus](const QDBusMessage& list) {
      if (list.arguments().isEmpty()) return;
      // Each application as (its bus name, its root object); each name is asked for.
      const QDBusArgument apps = list.arguments().first().value<QDBusArgument>();
      // Shared by the reply handlers, which run after this function has returned. With three
      // applications pending reaches 3 before any reply is handled, and whichever reply comes last
      // calls Update.
      auto pending = std::make_shared<int>(0);
      auto found = std::make_shared<bool>(false);
      apps.beginArray();
      while (!apps.atEnd()) {
        QString service;
        QDBusObjectPath path;
        apps.beginStructure();
        apps >> service >> path;
        apps.endStructure();
        QDBusMessage name = QDBusMessage::createMethodCall(service, path.path(), kProperties, QStringLiteral("Get"));
        name << kAccessible << QStringLiteral("Name");
        ++*pending;
        // CallLater would not do here: it skips its handler on an error, and one application that
        // fails to answer would keep pending above zero.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(name, 2000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, pending, found] {
          watcher->deleteLater();
          if (!watcher->isError() && !watcher->reply().arguments().isEmpty()) {
            const QString app = watcher->reply().arguments().first().value<QDBusVariant>().variant().toString();
            *found = *found || kReaders.contains(app.toLower());
          }
          if (--*pending == 0) Update(flag_, *found);
        });
      }
      apps.endArray();
      // An empty list brings no replies, so the result is stored here.
      if (*pending == 0) Update(flag_, false);
    });
  });
}

void ScreenReaderWatch::Update(bool flag, bool registered) {
  // With flag_ already true, a reader registering changes the field but not Active(), and no
  // signal goes out.
  const bool was = Active();
  flag_ = flag;
  readerRegistered_ = registered;
  if (Active() != was) emit activeChanged(Active());
}

}  // namespace earsight
