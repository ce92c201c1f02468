// Standard error as a program of the suite writes it: every line starts with the program's name,
// once, whether the code that wrote it named the program or not.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace ds {

class ProgramNameStreamBuf final : public std::streambuf {
public:
    ProgramNameStreamBuf(std::streambuf& out, const std::string& program)
        : out_(out), prefix_(program + ": ") {}
    ~ProgramNameStreamBuf() override { release(); }

protected:
    int overflow(int c) override {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        put(static_cast<char>(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i)
            put(s[i]);
        return n;
    }
    int sync() override {
        // A line still being told from the prefix waits for its next character.
        return out_.pubsync();
    }

private:
    // The start of each line is held until it either is the prefix or cannot become it.
    void put(char c) {
        if (!lineStarted_) {
            held_.push_back(c);
            if (held_ == prefix_) {
                out_.sputn(held_.data(), static_cast<std::streamsize>(held_.size()));
                held_.clear();
                lineStarted_ = true;
                return;
            }
            if (prefix_.compare(0, held_.size(), held_) == 0 && c != '\n')
                return;
            release();
            if (c == '\n')
                lineStarted_ = false;
            return;
        }
        out_.sputc(c);
        if (c == '\n')
            lineStarted_ = false;
    }

    // Writes a held line start with the prefix before it.
    void release() {
        if (held_.empty())
            return;
        out_.sputn(prefix_.data(), static_cast<std::streamsize>(prefix_.size()));
        out_.sputn(held_.data(), static_cast<std::streamsize>(held_.size()));
        held_.clear();
        lineStarted_ = true;
    }

    std::streambuf& out_;
    const std::string prefix_;
    std::string held_;
    bool lineStarted_ = false;
};

// Puts the naming buffer in front of a stream's own for as long as it lives.
class NameEveryLine {
public:
    NameEveryLine(std::ostream& stream, const std::string& program)
        : stream_(stream), original_(stream.rdbuf()), buf_(*original_, program) {
        stream_.rdbuf(&buf_);
    }
    ~NameEveryLine() {
        stream_.flush();
        stream_.rdbuf(original_);
    }
    NameEveryLine(const NameEveryLine&) = delete;
    NameEveryLine& operator=(const NameEveryLine&) = delete;

    // The stream's own buffer, for output that is no line of text (a progress line redrawn).
    std::streambuf* original() const { return original_; }

private:
    std::ostream& stream_;
    std::streambuf* original_;
    ProgramNameStreamBuf buf_;
};

} // namespace ds
