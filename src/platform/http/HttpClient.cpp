#include "platform/http/HttpClient.h"

#include "core/CommandFailure.h"

#include <QUrl>
#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <thread>
#include <vector>

namespace ds {
namespace {

// Boost.Beast on the calling thread rather than Qt Network or libcurl: a scan probes the unit
// every time, and Qt Network's nine libraries and its own HTTP thread added to the time and memory
// of every headless scan (libcurl, with its TLS, LDAP and Kerberos libraries, far more; see
// docs/performance.md). Beast is header-only and brings no library of its own.

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// How often a wait hands control to the caller's keep-alive.
constexpr auto kKeepAliveEvery = std::chrono::milliseconds(50);
// The answer's status line and header fields together; the body has its own limit.
constexpr std::uint32_t kHeaderLimit = 64 * 1024;

bool isHttp(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("http") && !url.host().isEmpty();
}

std::string text(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded).toStdString();
}

std::string ms(std::chrono::milliseconds limit) {
    return std::to_string(limit.count());
}

struct Deadlines {
    Clock::time_point connect; // until this exchange's connection stands
    Clock::time_point total;   // until the last redirect's answer is read
};

[[noreturn]] void timedOut(const QUrl& url, const HttpLimits& limits, const Deadlines& deadlines,
                           bool connected) {
    if (!connected && Clock::now() < deadlines.total)
        throw CommandFailure("HTTP GET " + text(url) + " failed: no connection within " +
                             ms(limits.connectTimeout) + " ms");
    throw CommandFailure("HTTP GET " + text(url) + " failed: no answer within " +
                         ms(limits.totalTimeout) + " ms");
}

// A name is looked up on a thread of its own, so that a resolver that does not answer cannot
// hold the caller past its time limit; the thread is left to finish on its own then.
struct Lookup {
    std::mutex guard;
    std::condition_variable finished;
    bool done = false;
    std::vector<tcp::endpoint> endpoints;
    std::string error;
};

std::vector<tcp::endpoint> resolve(const QUrl& url, const HttpLimits& limits,
                                   const Deadlines& deadlines, const KeepAlive& keepAlive) {
    const std::string host = url.host(QUrl::FullyEncoded).toStdString();
    const auto port = static_cast<unsigned short>(url.port(80));
    boost::system::error_code notAnAddress;
    const auto address = net::ip::make_address(host, notAnAddress);
    if (!notAnAddress)
        return {tcp::endpoint(address, port)};

    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host, port] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int status =
            ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        const std::lock_guard<std::mutex> lock(lookup->guard);
        if (status != 0) {
            lookup->error = ::gai_strerror(status);
        } else {
            for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
                tcp::endpoint endpoint;
                endpoint.resize(entry->ai_addrlen);
                std::memcpy(endpoint.data(), entry->ai_addr, entry->ai_addrlen);
                lookup->endpoints.push_back(endpoint);
            }
            ::freeaddrinfo(found);
        }
        lookup->done = true;
        lookup->finished.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock(lookup->guard);
    while (!lookup->done) {
        const auto until = std::min(deadlines.connect, Clock::now() + kKeepAliveEvery);
        lookup->finished.wait_until(lock, until);
        if (lookup->done)
            break;
        if (Clock::now() >= deadlines.connect)
            timedOut(url, limits, deadlines, false);
        if (keepAlive) {
            lock.unlock();
            keepAlive();
            lock.lock();
        }
    }
    if (!lookup->error.empty())
        throw CommandFailure("HTTP GET " + text(url) + " failed: " + host + ": " + lookup->error);
    if (lookup->endpoints.empty())
        throw CommandFailure("HTTP GET " + text(url) + " failed: " + host + " has no address");
    return std::move(lookup->endpoints);
}

// Runs the asynchronous steps until `done`, calling the keep-alive at least every 50 ms.
void runUntil(net::io_context& io, const bool& done, const KeepAlive& keepAlive) {
    while (!done) {
        io.run_one_for(kKeepAliveEvery);
        if (!done && io.stopped())
            throw std::logic_error("HTTP exchange left without pending work");
        if (keepAlive)
            keepAlive();
    }
}

// The path and query the request line asks for.
std::string target(const QUrl& url) {
    std::string path = url.path(QUrl::FullyEncoded).toStdString();
    if (path.empty())
        path = "/";
    if (url.hasQuery())
        path += "?" + url.query(QUrl::FullyEncoded).toStdString();
    return path;
}

// One request/answer exchange on a connection of its own; the body is read as it arrives so the
// limit stops it early.
struct Exchange {
    long status = 0;
    QUrl location; // empty unless a redirect with a Location
    std::string body;
};

Exchange exchange(const QUrl& url, const HttpLimits& limits, Clock::time_point totalDeadline,
                  const KeepAlive& keepAlive) {
    const Deadlines deadlines{std::min(Clock::now() + limits.connectTimeout, totalDeadline),
                              totalDeadline};
    const std::vector<tcp::endpoint> endpoints = resolve(url, limits, deadlines, keepAlive);
    const auto failed = [&url](const boost::system::error_code& error) {
        return CommandFailure("HTTP GET " + text(url) + " failed: " + error.message());
    };

    net::io_context io;
    beast::tcp_stream stream(io);
    bool done = false;
    boost::system::error_code error;
    const auto finish = [&](const boost::system::error_code& outcome, auto&&...) {
        error = outcome;
        done = true;
    };

    stream.expires_at(deadlines.connect);
    stream.async_connect(endpoints, finish);
    runUntil(io, done, keepAlive);
    if (error == beast::error::timeout)
        timedOut(url, limits, deadlines, false);
    if (error)
        throw failed(error);

    http::request<http::empty_body> request(http::verb::get, target(url), 11);
    request.set(http::field::host,
                url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toStdString());
    request.set(http::field::user_agent, "depthsurvey");
    // The body's bytes exactly as the unit sends them, never compressed on the way.
    request.set(http::field::accept_encoding, "identity");
    request.set(http::field::connection, "close");

    http::response_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(limits.maxBodyBytes);
    beast::flat_buffer buffer;

    stream.expires_at(deadlines.total);
    done = false;
    http::async_write(stream, request, finish);
    runUntil(io, done, keepAlive);
    // The header is read on its own first: Boost 1.74's parser reports a declared length past the
    // body limit only when it stops after the header; reading the whole answer at once goes on
    // into the body and loses that error.
    if (!error) {
        done = false;
        http::async_read_header(stream, buffer, parser, finish);
        runUntil(io, done, keepAlive);
    }
    if (!error && !parser.is_done()) {
        done = false;
        http::async_read(stream, buffer, parser, finish);
        runUntil(io, done, keepAlive);
    }
    if (error == beast::error::timeout)
        timedOut(url, limits, deadlines, true);
    if (error == http::error::body_limit)
        throw CommandFailure("The answer of " + text(url) + " is larger than " +
                             std::to_string(limits.maxBodyBytes) + " bytes");
    if (error)
        throw failed(error);

    auto& answer = parser.get();
    Exchange result;
    result.status = answer.result_int();
    const auto location = answer[http::field::location];
    if (result.status >= 300 && result.status < 400 && result.status != 304 && !location.empty())
        result.location = url.resolved(QUrl::fromEncoded(
            QByteArray(location.data(), static_cast<qsizetype>(location.size()))));
    result.body = std::move(answer.body());
    return result;
}

} // namespace

HttpResponse httpGet(const std::string& url, const HttpLimits& limits, const KeepAlive& keepAlive) {
    QUrl current = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    if (!isHttp(current))
        throw CommandFailure("HTTP GET " + url + " refused: only http:// addresses are probed");

    const auto totalDeadline = Clock::now() + limits.totalTimeout;
    for (long redirects = 0;; ++redirects) {
        Exchange answer = exchange(current, limits, totalDeadline, keepAlive);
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
