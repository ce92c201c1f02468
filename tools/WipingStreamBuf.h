// A stream on the same terminal as a progress line: each write first wipes the progress line and
// goes out at once, so diagnostic and warning lines never run on after the progress text.
#pragma once

#include <functional>
#include <ostream>
#include <streambuf>

namespace ds {

class WipingStreamBuf final : public std::streambuf {
public:
    WipingStreamBuf(std::streambuf& out, std::function<void()> wipe)
        : out_(out), wipe_(std::move(wipe)) {}

protected:
    int overflow(int c) override {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        wipe_();
        const int written = out_.sputc(static_cast<char>(c));
        out_.pubsync();
        return written;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        wipe_();
        const std::streamsize written = out_.sputn(s, n);
        out_.pubsync();
        return written;
    }
    int sync() override { return out_.pubsync(); }

private:
    std::streambuf& out_;
    std::function<void()> wipe_;
};

// Puts a wiping buffer in front of a stream's own for as long as it lives.
class WipeBeforeWriting {
public:
    WipeBeforeWriting(std::ostream& stream, std::function<void()> wipe)
        : stream_(stream), original_(stream.rdbuf()), buf_(*original_, std::move(wipe)) {
        stream_.rdbuf(&buf_);
    }
    ~WipeBeforeWriting() { stream_.rdbuf(original_); }
    WipeBeforeWriting(const WipeBeforeWriting&) = delete;
    WipeBeforeWriting& operator=(const WipeBeforeWriting&) = delete;

private:
    std::ostream& stream_;
    std::streambuf* original_;
    WipingStreamBuf buf_;
};

} // namespace ds
