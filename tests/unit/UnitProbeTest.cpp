/*
 * Checks how a unit's HTTP answer becomes a probe result, and below that how httpGet reads, limits
 * and rejects raw answers. Peers come in three kinds: a real HTTP library server for ordinary
 * answers, a scripted socket for exact bytes, and a listener that stays mute. The probe tests go
 * through one helper that joins no network and collects the result, failure text, diagnostics and
 * warnings; the httpGet tests call the client directly. The peers listen on loopback ports picked
 * by the kernel, so each test reads the port back before it builds an address.
 */
#include "app/ModuleSettings.h"
#include "core/CommandFailure.h"
#include "peers/LocalHttpServer.h"
#include "platform/http/HttpClient.h"
#include "platform/wifi/NoWifiControl.h"
#include "support/ExpectFailure.h"
#include "support/Fakes.h"
#include "unit/UnitLink.h"

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;
using ds::test::LocalHttpServer;

// A listening socket on 127.0.0.1 that never accepts: connections complete in the kernel and
// then hear nothing.
class SilentListener {
public:
    // The address leaves the port at 0, so bind lets the kernel pick a free one and getsockname
    // reads back which it was. The calls are chained with ||, so the first that fails skips the
    // rest and leads to the throw.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot open a silent listener");
        // The kernel stores the port in network byte order, so it is converted before it goes into
        // a URL.
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A peer on 127.0.0.1 that takes one connection, reads the request's header and answers with
// exactly the given bytes, then closes, or keeps the connection open until the client closes it:
// for answers no well-behaved server library would send.
class ScriptedPeer {
public:
    // Close marks the end of an answer that has no length of its own; WaitForTheClient withholds
    // that mark.
    enum class AfterAnswer { Close, WaitForTheClient };

    // The socket is already listening when the thread starts, so a client may connect at once,
    // even before the thread reaches accept.
    explicit ScriptedPeer(std::string answer, AfterAnswer after = AfterAnswer::Close)
        : listener_(), answer_(std::move(answer)), after_(after) {
        thread_ = std::thread([this] { serve(); });
    }
    // Waits for serve to finish. As serve blocks in accept, a client has to connect at least once
    // before the peer is destroyed.
    ~ScriptedPeer() { thread_.join(); }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(listener_.port()); }

private:
    // Handles a single connection and returns, so a test needs a new peer for each request.
    void serve() {
        const int client = ::accept(listener_.fd(), nullptr, nullptr);
        if (client < 0)
            return;
        std::string request;
        char piece[1024];
        // Reads up to the blank line that ends the request header before answering. Closing a
        // socket with unread input can reset the connection, and the client might then lose the
        // answer. The mark may be split over two reads, so the search runs over everything
        // gathered so far.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(client, piece, sizeof piece, 0);
            if (got <= 0)
                break;
            request.append(piece, static_cast<std::size_t>(got));
        }
        ::send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        // recv returns 0 once the client closes its end, and a negative value on an error; both
        // end the wait.
        if (after_ == AfterAnswer::WaitForTheClient)
            while (::recv(client, piece, sizeof piece, 0) > 0) {
            }
        ::close(client);
    }

    SilentListener listener_;
    std::string answer_;
    AfterAnswer after_;
    // Declared last: the thread uses the other members, so they must be constructed before it and
    // destroyed after it.
    std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    // The port is copied into the return value before the listener's destructor closes the socket,
    // so the number stays usable while connections to it are refused.
    const SilentListener listener;
    return listener.port(); // closed again when the listener goes
}

// An empty failure means that no CommandFailure was thrown; answered then holds what the check
// returned.
struct ProbeOutcome {
    bool answered = false;
    std::string failure;
    std::string diagnostics;
    std::string warnings;
};

// Runs one checkSense with default settings, apart from the sensor address given. With no Wi-Fi
// control there is no join, so what the streams hold comes from the probe alone.
ProbeOutcome probe(const std::string& sensor, ds::HttpLimits limits = {},
                   ds::KeepAlive keepAlive = {}) {
    ds::Settings settings;
    ds::NoWifiControl wifi;
    ds::test::RecordingClock clock;
    std::ostringstream diagnostics, warnings;
    ds::UnitLink link(ds::unitSettings(settings), wifi, clock, diagnostics, std::move(keepAlive),
                      limits, warnings);
    ProbeOutcome outcome;
    try {
        outcome.answered = link.checkSense(sensor);
    } catch (const ds::CommandFailure& failure) {
        outcome.failure = failure.what();
        // Checked here so that every failing case that goes through this helper also proves the
        // failure kind, not just the text.
        EXPECT_EQ(failure.kind(), ds::FailureKind::UnitUnreachable);
    }
    outcome.diagnostics = diagnostics.str();
    outcome.warnings = warnings.str();
    return outcome;
}

TEST(UnitProbe, AnswersDecideTheOutcome) {
    using Handler = std::function<void(httplib::Server&)>;
    // Status and body are captured by value at both levels, because the handler runs long after
    // this call has returned.
    auto answer = [](int status, std::string body) -> Handler {
        return [status, body](httplib::Server& server) {
            server.Get("/", [status, body](const httplib::Request&, httplib::Response& response) {
                response.status = status;
                response.set_content(body, "text/plain");
            });
        };
    };
    struct Case {
        const char* name;
        Handler setUp;
        bool answered;
        std::string diagnostics; // empty: no line at all
    };
    // A 2xx status is not enough: the body must be valid UTF-8 too. The bytes ed a0 80 would
    // decode to U+D800, a surrogate, which UTF-8 does not allow. Expected lines follow Python's
    // way of showing bytes: single quotes as a rule, double quotes when the body itself holds a
    // single quote, and \x escapes for bytes outside ASCII.
    const std::vector<Case> cases = {
        {"200, empty body", answer(200, ""), true, "the value of n is:  b''\n"},
        {"200, status text", answer(200, "Tolvane3D unit ready\n"), true,
         "the value of n is:  b'Tolvane3D unit ready\\n'\n"},
        {"204", answer(204, ""), true, "the value of n is:  b''\n"},
        {"299", answer(299, "x"), true, "the value of n is:  b'x'\n"},
        {"200, UTF-8 with quote", answer(200, "caf\xc3\xa9 'ok'"), true,
         "the value of n is:  b\"caf\\xc3\\xa9 'ok'\"\n"},
        {"404", answer(404, "not here"), false, ""},
        {"500", answer(500, ""), false, ""},
        {"300 without a location", answer(300, ""), false, ""},
        // The line is written before the body is found not to be UTF-8.
        {"200, not UTF-8", answer(200, "\xff\xfe"), false, "the value of n is:  b'\\xff\\xfe'\n"},
        {"200, surrogate", answer(200, "\xed\xa0\x80"), false,
         "the value of n is:  b'\\xed\\xa0\\x80'\n"},
        {"redirect to another path",
         [](httplib::Server& server) {
             server.Get("/", [](const httplib::Request&, httplib::Response& response) {
                 response.set_redirect("/status", 302);
             });
             server.Get("/status", [](const httplib::Request&, httplib::Response& response) {
                 response.set_content("ready", "text/plain");
             });
         },
         true, "the value of n is:  b'ready'\n"},
        {"redirect to a missing path",
         [](httplib::Server& server) {
             server.Get("/", [](const httplib::Request&, httplib::Response& response) {
                 response.set_redirect("/gone", 301);
             });
         },
         false, ""},
        {"endless redirects",
         [](httplib::Server& server) {
             // The path redirects to itself, so the probe ends only because the client gives up
             // following.
             server.Get("/", [](const httplib::Request&, httplib::Response& response) {
                 response.set_redirect("/", 302);
             });
         },
         false, ""},
        {"redirect to another scheme",
         [](httplib::Server& server) {
             server.Get("/", [](const httplib::Request&, httplib::Response& response) {
                 response.set_redirect("ftp://127.0.0.1/", 302);
             });
         },
         false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer unit;
        c.setUp(unit.server());
        unit.start();
        const auto outcome = probe(unit.url());
        EXPECT_EQ(outcome.answered, c.answered);
        // The failure text is the same whatever went wrong; the cause is found in the warnings.
        EXPECT_EQ(outcome.failure, c.answered ? "" : "Connection Error-Check Units");
        EXPECT_EQ(outcome.diagnostics, c.diagnostics);
        if (!c.answered) {
            EXPECT_NE(outcome.warnings, "") << "the cause goes to the warnings";
        }
    }
}

// A redirect is followed only on the unit itself: an answer from another port or host is not the
// unit's answer, however good it looks.
TEST(UnitProbe, RedirectsAreFollowedOnlyOnTheUnitItself) {
    // A server that would answer well on every path. The counter shows whether the client sent it
    // a request at all, and is atomic because the handler runs on another thread.
    LocalHttpServer elsewhere;
    std::atomic<int> elsewhereAsked = 0;
    elsewhere.server().Get(".*", [&](const httplib::Request&, httplib::Response& response) {
        ++elsewhereAsked;
        response.set_content("elsewhere", "text/plain");
    });
    elsewhere.start();
    const std::string otherPort = std::to_string(elsewhere.port());

    struct Case {
        const char* name;
        // With unit port 40000, "//localhost:UNIT/status" is sent as "//localhost:40000/status".
        std::string location; // UNIT stands for the unit's port
        bool answered;
    };
    const std::vector<Case> cases = {
        {"another port", "http://127.0.0.1:" + otherPort + "/status", false},
        {"another port, scheme-relative", "//127.0.0.1:" + otherPort + "/status", false},
        {"another host name for the same peer", "http://localhost:UNIT/status", false},
        {"another host, scheme-relative", "//localhost:UNIT/status", false},
        {"the unit's own address", "http://127.0.0.1:UNIT/status", true},
        {"the unit's own address, scheme-relative", "//127.0.0.1:UNIT/status", true},
        {"another path", "/status", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer unit;
        unit.server().Get("/", [&c](const httplib::Request& request, httplib::Response& response) {
            std::string location = c.location;
            // The unit's port is not known when the table is built, so the placeholder is filled
            // in from the port on which the request arrived.
            if (const auto at = location.find("UNIT"); at != std::string::npos)
                location.replace(at, 4, std::to_string(request.local_port));
            response.set_redirect(location, 302);
        });
        unit.server().Get("/status", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ready", "text/plain");
        });
        unit.start();

        elsewhereAsked = 0;
        const auto outcome = probe(unit.url());
        EXPECT_EQ(outcome.answered, c.answered) << outcome.warnings;
        // A refused redirect must be dropped before a connection is made, not after the answer has
        // been read.
        EXPECT_EQ(elsewhereAsked, 0);
        if (c.answered) {
            EXPECT_EQ(outcome.diagnostics, "the value of n is:  b'ready'\n");
        } else {
            EXPECT_EQ(outcome.failure, "Connection Error-Check Units");
            EXPECT_EQ(outcome.diagnostics, "");
            EXPECT_THAT(outcome.warnings, testing::StartsWith("Unit probe: HTTP GET " + unit.url() +
                                                              "/ failed: redirected to "));
            // The warning names the address that would have been accepted, which helps to tell a
            // wrong redirect from a dead unit.
            EXPECT_THAT(outcome.warnings,
                        testing::HasSubstr("not on 127.0.0.1:" + std::to_string(unit.port())));
        }
    }
}

TEST(UnitProbe, SendsOneGetOfTheRootWithTheAddressAsHost) {
    LocalHttpServer unit;
    std::vector<std::string> seen;
    std::mutex guard;
    // The pattern matches every path, so an extra GET, whatever its path, would appear in the list
    // and break the comparison with a single entry.
    unit.server().Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        const std::lock_guard<std::mutex> lock(guard);
        seen.push_back(request.method + " " + request.path + " " + request.version + " " +
                       request.get_header_value("Host"));
        response.set_content("ok", "text/plain");
    });
    unit.start();
    ASSERT_TRUE(probe(unit.url()).answered);
    EXPECT_EQ(seen, std::vector<std::string>{"GET / HTTP/1.1 " + unit.address()});
}

TEST(UnitProbe, IgnoresProxySettings) {
    LocalHttpServer unit;
    unit.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok", "text/plain");
    });
    unit.start();
    // Nothing listens on the proxy's port, so a client that obeyed these variables could not get
    // an answer.
    const int nowhere = closedPort();
    const std::string proxy = "http://127.0.0.1:" + std::to_string(nowhere);
    setenv("http_proxy", proxy.c_str(), 1);
    setenv("ALL_PROXY", proxy.c_str(), 1);
    const auto outcome = probe(unit.url());
    // The environment belongs to the whole process, so the variables are removed before the check
    // and later tests do not see them.
    unsetenv("http_proxy");
    unsetenv("ALL_PROXY");
    EXPECT_TRUE(outcome.answered) << outcome.warnings;
}

// The connection is refused here, unlike the silent listener below, where connecting works and the
// answer is missing.
TEST(UnitProbe, NoUnitListening) {
    const auto outcome = probe("http://127.0.0.1:" + std::to_string(closedPort()));
    EXPECT_FALSE(outcome.answered);
    EXPECT_EQ(outcome.failure, "Connection Error-Check Units");
    EXPECT_EQ(outcome.diagnostics, "");
    EXPECT_NE(outcome.warnings.find("127.0.0.1"), std::string::npos) << outcome.warnings;
}

TEST(UnitProbe, UnitThatNeverAnswersHitsTheTimeLimitWhileStayingAlive) {
    // The kernel completes the connection from the backlog, so the time limit is what ends the
    // probe.
    const SilentListener unit;
    ds::HttpLimits limits;
    limits.totalTimeout = std::chrono::milliseconds(1000);
    int keepAlives = 0;
    const auto outcome = probe("http://127.0.0.1:" + std::to_string(unit.port()), limits,
                               [&keepAlives] { ++keepAlives; });
    EXPECT_FALSE(outcome.answered);
    EXPECT_EQ(outcome.failure, "Connection Error-Check Units");
    EXPECT_EQ(outcome.diagnostics, "");
    // More than one call shows that the callback runs repeatedly during the wait, not once at its
    // start or end.
    EXPECT_GT(keepAlives, 1);
}

TEST(UnitProbe, BodyLimit) {
    struct Case {
        const char* name;
        std::size_t bodyBytes; // 0: endless
        bool answered;
    };
    // The limit is inclusive: 65536 bytes pass and 65537 fail. The endless body shows that the
    // client stops while reading instead of waiting for an end.
    const std::size_t cap = 64 * 1024;
    const std::vector<Case> cases = {
        {"exactly the limit", cap, true},
        {"one byte over", cap + 1, false},
        {"endless", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer unit;
        const std::size_t size = c.bodyBytes;
        unit.server().Get("/", [size](const httplib::Request&, httplib::Response& response) {
            if (size != 0) {
                response.set_content(std::string(size, 'a'), "text/plain");
                return;
            }
            // Sends chunks until the write fails, which happens once the client has gone. Four
            // chunks of 16 KiB make exactly 65536 bytes, so the fifth takes the body over the
            // limit.
            response.set_chunked_content_provider(
                "text/plain", [](std::size_t, httplib::DataSink& sink) {
                    static const std::string chunk(16 * 1024, 'a');
                    return sink.write(chunk.data(), chunk.size());
                });
        });
        unit.start();
        ds::HttpLimits limits;
        limits.maxBodyBytes = cap;
        const auto outcome = probe(unit.url(), limits);
        EXPECT_EQ(outcome.answered, c.answered) << outcome.warnings;
        // An oversized body leaves no diagnostics line, unlike a body that is complete but not
        // UTF-8.
        EXPECT_EQ(outcome.diagnostics.empty(), !c.answered);
        if (!c.answered) {
            EXPECT_NE(outcome.warnings.find("larger than 65536 bytes"), std::string::npos)
                << outcome.warnings;
        }
    }
}

// At this level a 404 is a normal return value; turning it into a failure is up to the caller. The
// control byte in the body shows that the content comes back unchanged, and the final address is
// the one after the redirect.
TEST(HttpGet, ReturnsStatusBodyAndFinalAddress) {
    LocalHttpServer server;
    server.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/a", 303);
    });
    server.server().Get("/a", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("\x01missing", "text/plain");
    });
    server.start();
    const auto response = ds::httpGet(server.url() + "/");
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "\x01missing");
    EXPECT_EQ(response.finalUrl, server.url() + "/a");
}

TEST(HttpGet, ReadsEveryWayAnAnswerCanEnd) {
    struct Case {
        const char* name;
        std::string answer;
        long status;
        std::string body;
    };
    // The body is "ready" in most rows, so what varies is how its end is found: by a length, by a
    // last chunk of size 0 (3 + 2 bytes before it), or by the close of the connection. The 204 row
    // declares 99 bytes that do not follow; waiting for them would turn a good answer into a
    // failure.
    const std::vector<Case> cases = {
        {"declared length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nready", 200, "ready"},
        {"chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nrea\r\n2\r\ndy\r\n0\r\n\r\n",
         200, "ready"},
        {"ends with the connection", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nready", 200,
         "ready"},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\n\r\nready", 200, "ready"},
        {"HTTP/1.1 without a length", "HTTP/1.1 200 OK\r\n\r\nready", 200, "ready"},
        {"HTTP/1.1 without a length, keep-alive",
         "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\nready", 200, "ready"},
        {"interim 100 Continue",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nready", 200,
         "ready"},
        {"interim answers with fields, then a length to the end",
         "HTTP/1.1 102 Processing\r\n\r\n"
         "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"
         "HTTP/1.1 200 OK\r\n\r\nready",
         200, "ready"},
        {"interim answer before a failure",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone",
         404, "gone"},
        // A protocol switch is final: whatever follows is no longer HTTP.
        {"switching protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n\x01\x02",
         101, ""},
        {"no content, length ignored", "HTTP/1.1 204 No Content\r\nContent-Length: 99\r\n\r\n", 204,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer closes after its answer, which completes the rows without a length.
        const ScriptedPeer peer(c.answer);
        const auto response = ds::httpGet(peer.url() + "/");
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
    }
}

TEST(HttpGet, BrokenAnswersAreFailures) {
    struct Case {
        const char* name;
        std::string answer;
        std::string failure; // the end of the message
    };
    // In the first row 10 bytes are promised and 5 arrive. The row with 1048577 is one byte over
    // 1024 * 1024 and sends no body, so the refusal rests on the declared length alone. An empty
    // answer still lets the peer read the request before it closes.
    const std::vector<Case> cases = {
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nready", "partial message"},
        {"last chunk missing",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nready\r\n", "partial message"},
        {"header cut short", "HTTP/1.1 200 OK\r\nContent-Le", "partial message"},
        {"closed at once", "", "end of stream"},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", "bad version"},
        {"two different lengths",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nready!",
         "bad Content-Length"},
        {"declared length over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n",
         "is larger than 1048576 bytes"},
        {"interim answer only", "HTTP/1.1 100 Continue\r\n\r\n", "end of stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptedPeer peer(c.answer);
        // Only the end of the message is matched, since its start contains the peer's changing
        // port.
        ds::test::expectFailure([&] { ds::httpGet(peer.url() + "/"); },
                                testing::EndsWith(c.failure));
    }
}

// An answer without a length ends when the connection closes; a peer that keeps the connection
// open after it never finishes the answer, and the time limit says so.
TEST(HttpGet, AnAnswerEndingWithTheConnectionIsHeldToTheTimeLimit) {
    ds::HttpLimits limits;
    limits.totalTimeout = std::chrono::milliseconds(1000);
    for (const std::string& answer : {"HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\nready"s,
                                      "HTTP/1.0 200 OK\r\n\r\nready"s}) {
        SCOPED_TRACE(answer);
        // When httpGet gives up, its connection closes; that ends the peer's wait and lets its
        // destructor join the thread.
        const ScriptedPeer peer(answer, ScriptedPeer::AfterAnswer::WaitForTheClient);
        ds::test::expectFailure([&] { ds::httpGet(peer.url() + "/", limits); },
                                "HTTP GET " + peer.url() +
                                    "/ failed: the answer has no length, so it ends when the "
                                    "connection closes, and the connection was still open after "
                                    "1000 ms");
    }
    // A peer that sends nothing at all is still no answer.
    const ScriptedPeer silent("", ScriptedPeer::AfterAnswer::WaitForTheClient);
    ds::test::expectFailure([&] { ds::httpGet(silent.url() + "/", limits); },
                            "HTTP GET " + silent.url() + "/ failed: no answer within 1000 ms");
}

// The status line and the header fields together may take 64 KiB, interim answers included.
TEST(HttpGet, HeaderLimit) {
    const std::size_t limit = 64 * 1024;
    // A header of exactly `size` bytes, from the status line to the empty line, then a body.
    const auto answerWithHeaderOf = [](std::size_t size, const std::string& interim = "") {
        const std::string start = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Padding: ";
        const std::string end = "\r\n\r\n";
        return interim + start +
               std::string(size - interim.size() - start.size() - end.size(), 'p') + end + "ready";
    };
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    struct Case {
        const char* name;
        std::string answer;
        bool read;
    };
    // The interim answer takes 25 bytes and the padding shrinks by as many, so the total is still
    // 65537. That row would pass if the final header were counted alone.
    const std::vector<Case> cases = {
        {"well under", answerWithHeaderOf(1000), true},
        {"exactly the limit", answerWithHeaderOf(limit), true},
        {"one byte over", answerWithHeaderOf(limit + 1), false},
        {"one byte over with an interim answer", answerWithHeaderOf(limit + 1, interim), false},
        {"far over", answerWithHeaderOf(4 * limit), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptedPeer peer(c.answer);
        if (c.read) {
            const auto response = ds::httpGet(peer.url() + "/");
            EXPECT_EQ(response.status, 200);
            EXPECT_EQ(response.body, "ready");
        } else {
            ds::test::expectFailure([&] { ds::httpGet(peer.url() + "/"); },
                                    testing::EndsWith("header is larger than 65536 bytes"));
        }
    }
}

TEST(HttpGet, FindsAHostByName) {
    LocalHttpServer server;
    // Echoes the Host field, which proves that the name goes out as it was written and not as the
    // address it resolves to.
    server.server().Get("/", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.get_header_value("Host"), "text/plain");
    });
    server.start();
    const std::string address = "localhost:" + std::to_string(server.port());
    const auto response = ds::httpGet("http://" + address + "/");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, address);
}

// A local file must not be readable through the client, so the scheme is refused with the same
// exception type as a failed request.
TEST(HttpGet, RefusesOtherSchemes) {
    EXPECT_THROW(ds::httpGet("file:///etc/hostname"), ds::CommandFailure);
}

} // namespace
