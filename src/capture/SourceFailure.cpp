/*
 * Turns a failed source into a sentence for the user, and can probe the source's server to find
 * the cause. WorthReachingServer tells whether a probe could add anything, ReachServer makes it
 * with plain sockets, and SourceFailureText combines its result with what the failure itself
 * recorded. The probe blocks its calling thread while it looks up the name and waits for
 * connections. No state is kept between calls, and NotChecked stands for a probe that gives no
 * usable answer, which leaves the wording to the failure's own details.
 */
#include "SourceFailure.h"

#include <gst/gst.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <chrono>

namespace earsight {

namespace {

bool IsNetworkSource(CaptureSource::Kind kind) {
  return kind == CaptureSource::Kind::HttpStream || kind == CaptureSource::Kind::RtspStream;
}

int DefaultPort(const QString& scheme) {
  const QString lower = scheme.toLower();
  if (lower == QLatin1String("https")) return 443;
  if (lower == QLatin1String("rtsp")) return 554;
  if (lower == QLatin1String("rtsps")) return 322;
  return 80;
}

// "host:port", as the user would write it.
QString ServerName(const QString& location) {
  const QUrl url(location);
  return QStringLiteral("%1:%2").arg(url.host()).arg(url.port(DefaultPort(url.scheme())));
}

// One address: what a connection to it found, waiting until the deadline.
ServerReach TryAddress(const addrinfo& address, std::chrono::steady_clock::time_point deadline) {
  // Non-blocking, so that connect returns at once and the wait can be bounded by poll instead of
  // the system's own, much longer, connect timeout.
  const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return ServerReach::NotChecked;
  int error = ::connect(fd, address.ai_addr, address.ai_addrlen) == 0 ? 0 : errno;
  if (error == EINPROGRESS) {
    pollfd watch{fd, POLLOUT, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    int ready = 0;
    // A deadline already past gives a timeout of 0: poll then only looks whether the connection is
    // already decided. A signal may interrupt poll, which says nothing about the server, so it is
    // repeated.
    do ready = ::poll(&watch, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    while (ready < 0 && errno == EINTR);
    // POLLOUT reports that the attempt is over, not that it succeeded; SO_ERROR holds the outcome,
    // 0 for a connection made. EIO stands for a wait that itself failed and ends up as NotChecked
    // below.
    socklen_t size = sizeof error;
    if (ready == 0) error = ETIMEDOUT;
    else if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = EIO;
  }
  ::close(fd);
  switch (error) {
    case 0: return ServerReach::Connects;
    case ECONNREFUSED: return ServerReach::Refused;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EADDRNOTAVAIL: return ServerReach::Unreachable;
    case ETIMEDOUT: return ServerReach::NoAnswer;
    default: return ServerReach::NotChecked;
  }
}

}  // namespace

ServerReach ReachServer(const QString& location, int timeoutMs) {
  const QUrl url(location);
  if (!url.isValid() || url.host().isEmpty()) return ServerReach::NotChecked;
  // Set before the name lookup and shared by all addresses: with 1000 ms, a lookup of 300 ms
  // leaves 700 ms for the connections together. The lookup itself is not cut short by it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const QByteArray host = url.host().toUtf8();
  const QByteArray port = QByteArray::number(url.port(DefaultPort(url.scheme())));
  const int lookup = ::getaddrinfo(host.constData(), port.constData(), &hints, &found);
  // Only these two results say that the name has no address; other lookup errors, such as a name
  // server that fails for the moment, prove nothing about the name.
  if (lookup == EAI_NONAME || lookup == EAI_NODATA) return ServerReach::UnknownName;
  if (lookup != 0) return ServerReach::NotChecked;
  // The first address that answers decides; else the first address's failure.
  ServerReach first = ServerReach::NotChecked;
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    const ServerReach reach = TryAddress(*address, deadline);
    if (reach == ServerReach::Connects) {
      first = reach;
      break;
    }
    // Later failures do not replace the first: refused, then unreachable, is reported as refused.
    if (address == found) first = reach;
  }
  ::freeaddrinfo(found);
  return first;
}

// Any byte or HTTP status received shows that the server was reached, so a probe would only cost
// time.
bool WorthReachingServer(const CaptureSource& source, const SourceFailure& failure) {
  return IsNetworkSource(source.kind) && failure.origin == SourceFailure::Origin::Library && failure.fromSource &&
         failure.bytesArrived == 0 && !failure.httpStatus;
}

// The order decides which cause wins: the program's own limits, then the probe's result, then the
// HTTP status, then a broken connection, and last the library's message.
QString SourceFailureText(const CaptureSource& source, const SourceFailure& failure, ServerReach reach) {
  switch (failure.origin) {
    case SourceFailure::Origin::FrameTooLarge:
      return QStringLiteral("the stream sent more than %1 MiB without a whole picture").arg(kMaxFrameBytes >> 20);
    case SourceFailure::Origin::NoFileHandles:
      return QStringLiteral("the program has too many files open to read the source");
    case SourceFailure::Origin::Library:
      break;
  }
  if (!IsNetworkSource(source.kind)) return failure.message;
  const QString server = ServerName(source.location);
  switch (reach) {
    case ServerReach::Refused: return QStringLiteral("the server at %1 refused the connection").arg(server);
    case ServerReach::UnknownName: return QStringLiteral("the server name %1 is not known").arg(QUrl(source.location).host());
    case ServerReach::Unreachable: return QStringLiteral("the server at %1 cannot be reached").arg(server);
    case ServerReach::NoAnswer: return QStringLiteral("the server at %1 does not answer").arg(server);
    case ServerReach::Connects:
    case ServerReach::NotChecked: break;
  }
  // A status below 300, such as 200, is no failure by itself, so the checks after this block
  // decide.
  if (const std::optional<unsigned> status = failure.httpStatus; status && *status >= 300) {
    // souphttpsrc follows redirects itself; one it hands back is one it gave up on.
    if (*status < 400) return QStringLiteral("the server at %1 redirects in a loop").arg(server);
    if (*status == 401 || *status == 403 || *status == 407)
      return QStringLiteral("the server at %1 refuses access (HTTP %2)").arg(server).arg(*status);
    if (*status == 404 || *status == 410)
      return QStringLiteral("the server at %1 has no stream at this address (HTTP %2)").arg(server).arg(*status);
    return QStringLiteral("the server at %1 answered with an error: HTTP %2 %3").arg(server).arg(*status).arg(failure.message);
  }
  // A connection that gave data and then failed to read, or souphttpsrc's try
  // to take it up again at the same place (a Range request), which a live
  // stream's server refuses.
  const bool readFailed =
      (failure.domain == GST_RESOURCE_ERROR &&
       (failure.code == GST_RESOURCE_ERROR_READ || failure.code == GST_RESOURCE_ERROR_SEEK)) ||
      (failure.domain == GST_STREAM_ERROR && failure.code == GST_STREAM_ERROR_FAILED);
  // The bytes are needed to speak of a broken connection: the same error before any data arrived
  // keeps the library's message.
  if (failure.fromSource && failure.bytesArrived > 0 && readFailed)
    return QStringLiteral("the connection to the server at %1 was broken").arg(server);
  return failure.message;
}

}  // namespace earsight
