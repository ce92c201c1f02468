/*
 * Runs a blocking name lookup on a detached thread while the caller waits in short slices. The
 * shared state is owned by both sides, so the thread can finish after the object that started it
 * is gone. One mutex guards the pending lookup and its results. A caller that runs out of time
 * leaves the lookup pending for the next call to join, and the thread clears it when the resolver
 * returns.
 */
#include "platform/http/HostLookup.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace ds {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kKeepAliveEvery = std::chrono::milliseconds(50);

// The name is const, so the thread reads it without the lock; the other members are read and
// written under it.
struct Lookup {
    explicit Lookup(std::string name) : host(std::move(name)) {}
    const std::string host;
    bool done = false;
    std::vector<std::string> addresses;
    std::string error; // empty when the name resolved
};

} // namespace

// Shared with the lookup's thread, which may outlive the HostLookup that started it.
struct HostLookup::State {
    std::shared_ptr<NameResolver> resolver;
    std::mutex guard;
    std::condition_variable finished;
    std::shared_ptr<Lookup> pending; // the one lookup not yet answered
};

HostLookup::HostLookup(std::shared_ptr<NameResolver> resolver) : state_(std::make_shared<State>()) {
    state_->resolver = std::move(resolver);
}

HostLookup::~HostLookup() = default;

HostLookup& HostLookup::shared() {
    static HostLookup lookup(systemResolver());
    return lookup;
}

HostLookup::Result HostLookup::find(const std::string& host, Clock::time_point deadline,
                                    const KeepAlive& keepAlive) {
    std::unique_lock<std::mutex> lock(state_->guard);
    if (state_->pending && state_->pending->host != host)
        return {Result::Outcome::Busy, {}, state_->pending->host};

    // This reference keeps the results alive after the thread has cleared pending.
    std::shared_ptr<Lookup> lookup = state_->pending;
    if (!lookup) {
        lookup = std::make_shared<Lookup>(host);
        try {
            std::thread([state = state_, lookup] {
                std::vector<std::string> addresses;
                std::string error;
                try {
                    // Called without the lock, so a stalled resolver does not block callers asking
                    // for another name.
                    addresses = state->resolver->addressesOf(lookup->host);
                } catch (const std::exception& failure) {
                    // An empty error means success, so a failure without a text gets one here.
                    error = *failure.what() ? failure.what() : "the resolver failed";
                } catch (...) {
                    error = "the resolver failed";
                }
                const std::lock_guard<std::mutex> lock(state->guard);
                lookup->addresses = std::move(addresses);
                lookup->error = std::move(error);
                lookup->done = true;
                if (state->pending == lookup)
                    state->pending.reset();
                state->finished.notify_all();
            }).detach();
        } catch (const std::system_error& failure) {
            // Nothing is pending yet at this point, so a later call can try again.
            return {Result::Outcome::NotFound, {}, failure.what()};
        }
        // The lock has been held since before the thread started, so the thread cannot clear
        // pending before it is set here. Otherwise a finished lookup could stay pending and block
        // other names.
        state_->pending = lookup;
    }

    while (!lookup->done) {
        state_->finished.wait_until(lock, std::min(deadline, Clock::now() + kKeepAliveEvery));
        if (lookup->done)
            break;
        if (Clock::now() >= deadline)
            return {Result::Outcome::TimedOut, {}, {}};
        if (keepAlive) {
            // Released so that the thread can store its answer while the callback runs.
            lock.unlock();
            keepAlive();
            lock.lock();
        }
    }
    if (!lookup->error.empty())
        return {Result::Outcome::NotFound, {}, lookup->error};
    // Copied rather than moved, because another caller may be waiting on the same lookup.
    return {Result::Outcome::Found, lookup->addresses, {}};
}

} // namespace ds
