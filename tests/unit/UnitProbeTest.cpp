#include "core/CommandFailure.h"
#include "platform/http/HttpClient.h"
#include "platform/wifi/NoWifiControl.h"
#include "support/Fakes.h"
#include "unit/LocalHttpServer.h"
#include "unit/UnitLink.h"

#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;
using ds::test::LocalHttpServer;

// A listening socket on 127.0.0.1 that never accepts: connections complete in the kernel and
// then hear nothing.
class SilentListener {
public:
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
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    const SilentListener listener;
    return listener.port(); // closed again when the listener goes
}

struct ProbeOutcome {
    bool answered = false;
    std::string failure;
    std::string diagnostics;
    std::string warnings;
};

ProbeOutcome probe(const std::string& sensor, ds::HttpLimits limits = {},
                   ds::KeepAlive keepAlive = {}) {
    ds::Settings settings;
    ds::NoWifiControl wifi;
    ds::test::RecordingClock clock;
    std::ostringstream diagnostics, warnings;
    ds::UnitLink link(settings, wifi, clock, diagnostics, std::move(keepAlive), limits, warnings);
    ProbeOutcome outcome;
    try {
        outcome.answered = link.checkSense(sensor);
    } catch (const ds::CommandFailure& failure) {
        outcome.failure = failure.what();
        EXPECT_EQ(failure.background(), "red");
    }
    outcome.diagnostics = diagnostics.str();
    outcome.warnings = warnings.str();
    return outcome;
}

TEST(UnitProbe, AnswersDecideTheOutcome) {
    using Handler = std::function<void(httplib::Server&)>;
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
        EXPECT_EQ(outcome.failure, c.answered ? "" : "Connection Error-Check Units");
        EXPECT_EQ(outcome.diagnostics, c.diagnostics);
        if (!c.answered) {
            EXPECT_NE(outcome.warnings, "") << "the cause goes to the warnings";
        }
    }
}

TEST(UnitProbe, SendsOneGetOfTheRootWithTheAddressAsHost) {
    LocalHttpServer unit;
    std::vector<std::string> seen;
    std::mutex guard;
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
    const int nowhere = closedPort();
    const std::string proxy = "http://127.0.0.1:" + std::to_string(nowhere);
    setenv("http_proxy", proxy.c_str(), 1);
    setenv("ALL_PROXY", proxy.c_str(), 1);
    const auto outcome = probe(unit.url());
    unsetenv("http_proxy");
    unsetenv("ALL_PROXY");
    EXPECT_TRUE(outcome.answered) << outcome.warnings;
}

TEST(UnitProbe, NoUnitListening) {
    const auto outcome = probe("http://127.0.0.1:" + std::to_string(closedPort()));
    EXPECT_FALSE(outcome.answered);
    EXPECT_EQ(outcome.failure, "Connection Error-Check Units");
    EXPECT_EQ(outcome.diagnostics, "");
    EXPECT_NE(outcome.warnings.find("127.0.0.1"), std::string::npos) << outcome.warnings;
}

TEST(UnitProbe, UnitThatNeverAnswersHitsTheTimeLimitWhileStayingAlive) {
    const SilentListener unit;
    ds::HttpLimits limits;
    limits.totalTimeout = std::chrono::milliseconds(1000);
    int keepAlives = 0;
    const auto outcome = probe("http://127.0.0.1:" + std::to_string(unit.port()), limits,
                               [&keepAlives] { ++keepAlives; });
    EXPECT_FALSE(outcome.answered);
    EXPECT_EQ(outcome.failure, "Connection Error-Check Units");
    EXPECT_EQ(outcome.diagnostics, "");
    EXPECT_GT(keepAlives, 1);
}

TEST(UnitProbe, BodyLimit) {
    struct Case {
        const char* name;
        std::size_t bodyBytes; // 0: endless
        bool answered;
    };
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
        EXPECT_EQ(outcome.diagnostics.empty(), !c.answered);
        if (!c.answered) {
            EXPECT_NE(outcome.warnings.find("larger than 65536 bytes"), std::string::npos)
                << outcome.warnings;
        }
    }
}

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

TEST(HttpGet, RefusesOtherSchemes) {
    EXPECT_THROW(ds::httpGet("file:///etc/hostname"), ds::CommandFailure);
}

} // namespace
