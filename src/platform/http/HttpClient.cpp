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
#include <optional>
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
using Parser = http::response_parser<http::string_body>;

// How often a wait hands control to the caller's keep-alive.
constexpr auto kKeepAliveEvery = std::chrono::milliseconds(50);
// Status lines and header fields of the answer together, interim answers included; the body has
// its own limit.
constexpr std::size_t kHeaderLimit = 64 * 1024;

bool isHttp(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("http") && !url.host().isEmpty();
}

std::string text(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded).toStdString();
}

std::string ms(std::chrono::milliseconds limit) {
    return std::to_string(limit.count());
}

// Host and port as a redirect must keep them ("127.0.0.1:8080", "[::1]:80").
std::string hostAndPort(const QUrl& url) {
    const std::string host = url.host(QUrl::FullyEncoded).toStdString();
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(url.port(80));
}

CommandFailure failure(const QUrl& url, const std::string& why) {
    return CommandFailure("HTTP GET " + text(url) + " failed: " + why);
}

// A point in time and the limit it stands for, so a message can name the limit that ran out.
struct Deadline {
    Clock::time_point at;
    std::chrono::milliseconds limit;
};

Deadline soonerOf(const Deadline& a, const Deadline& b) {
    return a.at <= b.at ? a : b;
}

Deadline connectDeadline(const HttpLimits& limits, const Deadline& total) {
    return soonerOf({Clock::now() + limits.connectTimeout, limits.connectTimeout}, total);
}

// The host's addresses; a name is looked up on a thread of its own, so that a resolver that does
// not answer cannot hold the caller past its time limit.
std::vector<tcp::endpoint> resolve(const QUrl& url, const HttpLimits& limits, const Deadline& total,
                                   const KeepAlive& keepAlive, HostLookup& names) {
    const std::string host = url.host(QUrl::FullyEncoded).toStdString();
    const auto port = static_cast<unsigned short>(url.port(80));
    boost::system::error_code notAnAddress;
    const auto address = net::ip::make_address(host, notAnAddress);
    if (!notAnAddress)
        return {tcp::endpoint(address, port)};

    const Deadline deadline = connectDeadline(limits, total);
    const auto found = names.find(host, deadline.at, keepAlive);
    using Outcome = HostLookup::Result::Outcome;
    switch (found.outcome) {
    case Outcome::TimedOut:
        throw failure(url,
                      "the name " + host + " did not resolve within " + ms(deadline.limit) + " ms");
    case Outcome::Busy:
        throw failure(url, "the name " + host + " was not looked up: the lookup of " +
                               found.reason + " from an earlier attempt has not finished");
    case Outcome::NotFound:
        throw failure(url, "the name " + host + " did not resolve: " + found.reason);
    case Outcome::Found:
        break;
    }
    std::vector<tcp::endpoint> endpoints;
    for (const auto& text : found.addresses) {
        boost::system::error_code unusable;
        const auto each = net::ip::make_address(text, unusable);
        if (!unusable)
            endpoints.emplace_back(each, port);
    }
    if (endpoints.empty())
        throw failure(url, "the name " + host + " resolved to no address");
    return endpoints;
}

// Runs the asynchronous steps until `done`, calling the keep-alive at least every 50 ms.
void runUntil(net::io_context& io, const bool& done, const KeepAlive& keepAlive) {
    // A step that completed without waiting (an answer already in the buffer) leaves the context
    // out of work, and so stopped, for the next one.
    if (io.stopped())
        io.restart();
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

CommandFailure headerTooLarge(const QUrl& url) {
    return failure(url,
                   "the answer's header is larger than " + std::to_string(kHeaderLimit) + " bytes");
}

// One request/answer exchange on a connection of its own; the body is read as it arrives so the
// limit stops it early.
struct Exchange {
    long status = 0;
    QUrl location; // empty unless a redirect with a Location
    std::string body;
};

Exchange exchange(const QUrl& url, const std::vector<tcp::endpoint>& endpoints,
                  const HttpLimits& limits, const Deadline& total, const KeepAlive& keepAlive) {
    const Deadline connect = connectDeadline(limits, total);
    const auto failed = [&url](const boost::system::error_code& error) {
        return failure(url, error.message());
    };
    const auto timedOut = [&url](const std::string& waitingFor, const Deadline& deadline) {
        return failure(url, waitingFor + " within " + ms(deadline.limit) + " ms");
    };

    net::io_context io;
    beast::tcp_stream stream(io);
    bool done = false;
    boost::system::error_code error;
    std::size_t transferred = 0;
    const auto connected = [&](const boost::system::error_code& outcome, const tcp::endpoint&) {
        error = outcome;
        done = true;
    };
    const auto finish = [&](const boost::system::error_code& outcome, std::size_t bytes) {
        error = outcome;
        transferred = bytes;
        done = true;
    };

    stream.expires_at(connect.at);
    stream.async_connect(endpoints, connected);
    runUntil(io, done, keepAlive);
    if (error == beast::error::timeout)
        throw timedOut("no connection", connect);
    if (error)
        throw failed(error);

    http::request<http::empty_body> request(http::verb::get, target(url), 11);
    request.set(http::field::host,
                url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toStdString());
    request.set(http::field::user_agent, "depthsurvey");
    // The body's bytes exactly as the unit sends them, never compressed on the way.
    request.set(http::field::accept_encoding, "identity");
    request.set(http::field::connection, "close");

    stream.expires_at(total.at);
    done = false;
    http::async_write(stream, request, finish);
    runUntil(io, done, keepAlive);

    // Interim answers (100 Continue, 103 Early Hints...) come before the final one on the same
    // connection; 101 is final, since HTTP ends there. Each answer's header is read on its own:
    // Boost 1.74's parser reports a declared length past the body limit only when it stops after
    // the header; reading the whole answer at once goes on into the body and loses that error.
    beast::flat_buffer buffer;
    std::optional<Parser> parser;
    std::size_t headerBytes = 0;
    while (!error) {
        parser.emplace();
        // Beast counts the status line apart from the fields; its own limit only bounds memory,
        // the exact one is checked on the bytes it took.
        parser->header_limit(static_cast<std::uint32_t>(kHeaderLimit - headerBytes + 1));
        parser->body_limit(limits.maxBodyBytes);
        done = false;
        http::async_read_header(stream, buffer, *parser, finish);
        runUntil(io, done, keepAlive);
        if (error)
            break;
        headerBytes += transferred;
        if (headerBytes > kHeaderLimit)
            throw headerTooLarge(url);
        const unsigned status = parser->get().result_int();
        if (status / 100 != 1 || status == 101)
            break;
    }
    if (error == beast::error::timeout)
        throw timedOut("no answer", total);
    if (error == http::error::header_limit)
        throw headerTooLarge(url);

    if (!error && !parser->is_done()) {
        done = false;
        http::async_read(stream, buffer, *parser, finish);
        runUntil(io, done, keepAlive);
        if (error == beast::error::timeout && parser->need_eof())
            throw failure(url, "the answer has no length, so it ends when the connection closes, "
                               "and the connection was still open after " +
                                   ms(total.limit) + " ms");
        if (error == beast::error::timeout)
            throw timedOut("the answer was not complete", total);
    }
    if (error == http::error::body_limit)
        throw CommandFailure("The answer of " + text(url) + " is larger than " +
                             std::to_string(limits.maxBodyBytes) + " bytes");
    if (error)
        throw failed(error);

    auto& answer = parser->get();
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

HttpResponse httpGet(const std::string& url, const HttpLimits& limits, const KeepAlive& keepAlive,
                     HostLookup& names) {
    QUrl current = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    if (!isHttp(current))
        throw CommandFailure("HTTP GET " + url + " refused: only http:// addresses are probed");

    const Deadline total{Clock::now() + limits.totalTimeout, limits.totalTimeout};
    // Redirects stay on this host and port, so one lookup serves them all.
    const std::vector<tcp::endpoint> endpoints = resolve(current, limits, total, keepAlive, names);
    for (long redirects = 0;; ++redirects) {
        Exchange answer = exchange(current, endpoints, limits, total, keepAlive);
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
        if (hostAndPort(answer.location) != hostAndPort(current))
            throw CommandFailure("HTTP GET " + url + " failed: redirected to " +
                                 text(answer.location) + ", which is not on " +
                                 hostAndPort(current));
        if (redirects >= limits.maxRedirects)
            throw CommandFailure("HTTP GET " + url + " failed: more than " +
                                 std::to_string(limits.maxRedirects) + " redirects");
        current = answer.location;
    }
}

} // namespace ds
