#include "platform/http/HttpClient.h"

#include "core/CommandFailure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace ds {
namespace {

// Qt Network rather than libcurl: a scan probes the unit every time, and loading libcurl with its
// TLS, LDAP and Kerberos libraries cost a headless scan a tenth of its time and a fifth of its
// memory.

struct ReplyDelete {
    void operator()(QNetworkReply* reply) const {
        reply->abort();
        delete reply;
    }
};
using Reply = std::unique_ptr<QNetworkReply, ReplyDelete>;

bool isHttp(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("http") && !url.host().isEmpty();
}

std::string text(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded).toStdString();
}

long milliseconds(std::chrono::milliseconds limit) {
    return static_cast<long>(limit.count());
}

// One request/answer exchange; the body is read as it arrives so a limit can stop it early.
struct Exchange {
    long status = 0;
    QUrl location; // empty unless a redirect with a Location
    std::string body;
};

Exchange exchange(QNetworkAccessManager& manager, const QUrl& url, const HttpLimits& limits,
                  const QElapsedTimer& started, const KeepAlive& keepAlive) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("depthsurvey"));
    // The body's bytes exactly as the unit sends them, never decompressed on the way.
    request.setRawHeader("Accept-Encoding", "identity");

    bool sent = false;
    const Reply reply(manager.get(request));
    reply->setReadBufferSize(64 * 1024);
    QObject::connect(reply.get(), &QNetworkReply::requestSent, [&sent] { sent = true; });
    // Wakes the wait below at least every 50 ms, for the keep-alive and the time limits.
    QTimer tick;
    tick.start(50);
    QEventLoop loop;

    Exchange result;
    const auto readBody = [&] {
        const QByteArray piece = reply->readAll();
        if (result.body.size() + static_cast<std::size_t>(piece.size()) > limits.maxBodyBytes)
            throw CommandFailure("The answer of " + text(url) + " is larger than " +
                                 std::to_string(limits.maxBodyBytes) + " bytes");
        result.body.append(piece.constData(), static_cast<std::size_t>(piece.size()));
    };
    while (!reply->isFinished()) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
        readBody();
        const qint64 elapsed = started.elapsed();
        if (elapsed >= limits.totalTimeout.count())
            throw CommandFailure("HTTP GET " + text(url) + " failed: no answer within " +
                                 std::to_string(milliseconds(limits.totalTimeout)) + " ms");
        if (!sent && elapsed >= limits.connectTimeout.count())
            throw CommandFailure("HTTP GET " + text(url) + " failed: no connection within " +
                                 std::to_string(milliseconds(limits.connectTimeout)) + " ms");
        if (keepAlive)
            keepAlive();
    }
    readBody();

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An HTTP error status is an answer like any other; only a failed exchange is a failure.
    if (reply->error() != QNetworkReply::NoError && result.status == 0)
        throw CommandFailure("HTTP GET " + text(url) +
                             " failed: " + reply->errorString().toStdString());
    const QByteArray location = reply->rawHeader("Location");
    if (result.status >= 300 && result.status < 400 && result.status != 304 && !location.isEmpty())
        result.location = url.resolved(QUrl::fromEncoded(location));
    return result;
}

} // namespace

HttpResponse httpGet(const std::string& url, const HttpLimits& limits, const KeepAlive& keepAlive) {
    QUrl current = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    if (!isHttp(current))
        throw CommandFailure("HTTP GET " + url + " refused: only http:// addresses are probed");
    if (!QCoreApplication::instance())
        throw CommandFailure("HTTP client could not be created");

    QNetworkAccessManager manager;
    // The unit sits on its own local network: a proxy could never reach it.
    manager.setProxy(QNetworkProxy::NoProxy);
    manager.setAutoDeleteReplies(false);
    QElapsedTimer started;
    started.start();
    for (long redirects = 0;; ++redirects) {
        Exchange answer = exchange(manager, current, limits, started, keepAlive);
        if (answer.location.isEmpty()) {
            HttpResponse response;
            response.status = answer.status;
            response.body = std::move(answer.body);
            response.finalUrl = text(current);
            return response;
        }
        if (!isHttp(answer.location))
            throw CommandFailure("HTTP GET " + url + " failed: redirected to " +
                                 text(answer.location) + ", which is not an http:// address");
        if (redirects >= limits.maxRedirects)
            throw CommandFailure("HTTP GET " + url + " failed: more than " +
                                 std::to_string(limits.maxRedirects) + " redirects");
        current = answer.location;
    }
}

} // namespace ds
