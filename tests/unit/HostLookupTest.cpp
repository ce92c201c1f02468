#include "platform/http/HostLookup.h"

#include "core/CommandFailure.h"
#include "peers/LocalHttpServer.h"
#include "platform/http/HttpClient.h"
#include "support/ExpectFailure.h"

#include <condition_variable>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ds::test::LocalHttpServer;

// A resolver that holds every lookup until the test lets it answer, as a name server that has
// stopped answering would; it counts the lookups it was asked for, one per lookup thread.
class HeldResolver : public ds::NameResolver {
public:
    explicit HeldResolver(std::vector<std::string> answer, std::string refusal = {})
        : answer_(std::move(answer)), refusal_(std::move(refusal)) {}

    std::vector<std::string> addressesOf(const std::string& host) override {
        std::unique_lock<std::mutex> lock(guard_);
        asked_.push_back(host);
        released_.wait(lock, [this] { return answering_; });
        if (!refusal_.empty())
            throw std::runtime_error(refusal_);
        return answer_;
    }
    void answer() {
        const std::lock_guard<std::mutex> lock(guard_);
        answering_ = true;
        released_.notify_all();
    }
    std::vector<std::string> asked() {
        const std::lock_guard<std::mutex> lock(guard_);
        return asked_;
    }

private:
    const std::vector<std::string> answer_;
    const std::string refusal_;
    std::mutex guard_;
    std::condition_variable released_;
    bool answering_ = false;
    std::vector<std::string> asked_;
};

struct NamedUnit {
    explicit NamedUnit(std::vector<std::string> answer = {"127.0.0.1"}, std::string refusal = {})
        : resolver(std::make_shared<HeldResolver>(std::move(answer), std::move(refusal))),
          names(resolver) {
        unit.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ready", "text/plain");
        });
        unit.start();
        limits.connectTimeout = std::chrono::milliseconds(100);
    }
    // A lookup thread still held would never end.
    ~NamedUnit() { resolver->answer(); }

    std::string url(const std::string& host) const {
        return "http://" + host + ":" + std::to_string(unit.port()) + "/";
    }

    LocalHttpServer unit;
    std::shared_ptr<HeldResolver> resolver;
    ds::HostLookup names;
    ds::HttpLimits limits;
};

// Pressing Profile Scan again and again while the name server hangs starts one lookup, not one
// per press, and every press says the name did not resolve.
TEST(HostLookup, AStalledLookupIsWaitedForNotRepeated) {
    NamedUnit named;
    for (int press = 0; press < 8; ++press) {
        SCOPED_TRACE(press);
        ds::test::expectFailure(
            [&] { ds::httpGet(named.url("unit.test"), named.limits, {}, named.names); },
            "HTTP GET " + named.url("unit.test") +
                " failed: the name unit.test did not resolve within 100 ms");
    }
    EXPECT_EQ(named.resolver->asked(), std::vector<std::string>{"unit.test"});
}

// A probe that comes while the earlier lookup is still pending takes that lookup's answer.
TEST(HostLookup, ALaterProbeTakesThePendingLookupsAnswer) {
    NamedUnit named;
    EXPECT_THROW(ds::httpGet(named.url("unit.test"), named.limits, {}, named.names),
                 ds::CommandFailure);
    named.limits.connectTimeout = std::chrono::milliseconds(5000);
    const auto response = ds::httpGet(
        named.url("unit.test"), named.limits, [&] { named.resolver->answer(); }, named.names);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "ready");
    EXPECT_EQ(named.resolver->asked(), std::vector<std::string>{"unit.test"});
}

// Another name is not looked up beside a pending lookup: the probe fails at once, before any
// wait, and says why.
TEST(HostLookup, AnotherNameWhileALookupIsPendingFailsAtOnce) {
    NamedUnit named;
    EXPECT_THROW(ds::httpGet(named.url("unit.test"), named.limits, {}, named.names),
                 ds::CommandFailure);
    int waits = 0;
    ds::test::expectFailure(
        [&] {
            ds::httpGet(
                named.url("other.test"), named.limits, [&] { ++waits; }, named.names);
        },
        "HTTP GET " + named.url("other.test") +
            " failed: the name other.test was not looked up: the lookup of unit.test from an "
            "earlier attempt has not finished");
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(named.resolver->asked(), std::vector<std::string>{"unit.test"});
}

TEST(HostLookup, WhatTheResolverAnswers) {
    struct Case {
        const char* name;
        std::vector<std::string> answer;
        std::string refusal;
        std::string failure; // empty: the unit answers
    };
    const std::vector<Case> cases = {
        {"an address", {"127.0.0.1"}, "", ""},
        {"something unusable first", {"not-an-address", "127.0.0.1"}, "", ""},
        {"not found",
         {},
         "Name or service not known",
         "the name unit.test did not resolve: Name or service not known"},
        {"no address", {}, "", "the name unit.test resolved to no address"},
        {"nothing usable", {"not-an-address"}, "", "the name unit.test resolved to no address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NamedUnit named(c.answer, c.refusal);
        named.resolver->answer();
        const auto get = [&] {
            return ds::httpGet(named.url("unit.test"), named.limits, {}, named.names);
        };
        if (c.failure.empty()) {
            EXPECT_EQ(get().body, "ready");
        } else {
            ds::test::expectFailure([&] { get(); },
                                    "HTTP GET " + named.url("unit.test") + " failed: " + c.failure);
        }
    }
}

} // namespace
