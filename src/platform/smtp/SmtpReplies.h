// What an SMTP server has said during one exchange: its last answer, and what its latest EHLO
// answer offered (AUTH, SIZE). Fed line by line; keeps nothing the client sends but verbs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ds {

class SmtpReplies {
public:
    // One line from the server, with or without its CR LF ("250-SIZE 1000").
    void serverLine(std::string_view line);
    // One command line from the client; only its verb is looked at.
    void clientCommand(std::string_view line);

    // The last complete answer before QUIT, its lines joined by spaces, reduced to printable
    // ASCII and at most 200 characters; empty before the first answer.
    const std::string& lastReply() const { return lastReply_; }
    int lastCode() const { return lastCode_; }
    bool authOffered() const { return authOffered_; }
    bool authSent() const { return authSent_; }
    // The fixed maximum message size of the latest EHLO answer; none when it gave none or 0.
    std::optional<std::uint64_t> sizeLimit() const { return sizeLimit_; }

private:
    void ehloKeyword(std::string_view text);

    std::string pending_;
    std::string lastReply_;
    int lastCode_ = 0;
    bool inEhloAnswer_ = false;
    bool authOffered_ = false;
    bool authSent_ = false;
    bool quitting_ = false;
    std::optional<std::uint64_t> sizeLimit_;
};

} // namespace ds
