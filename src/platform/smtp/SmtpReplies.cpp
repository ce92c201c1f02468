/*
 * Follows an SMTP dialogue line by line and keeps the server's last complete answer and the latest
 * EHLO offers. clientCommand sets the state by which the next serverLine calls are read, so both
 * must be fed in the order the lines are exchanged. serverLine gathers an answer in pending_ and
 * publishes it only when its final line arrives, so a half-received answer never shows.
 */
#include "platform/smtp/SmtpReplies.h"

#include <cctype>
#include <charconv>

namespace ds {

namespace {

constexpr std::size_t kLongestReply = 200;

std::string_view withoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// Only text is upper-cased, so word must be given in capitals. The match ends at a space or the
// end of text: "size 1000" matches SIZE, "SIZES" does not.
bool startsWithWord(std::string_view text, std::string_view word) {
    if (text.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return text.size() == word.size() || text[word.size()] == ' ';
}

// The server's words go into a one-line status message: nothing but printable ASCII.
void appendPrintable(std::string& to, std::string_view text) {
    for (const char c : text) {
        if (to.size() >= kLongestReply)
            return;
        to += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
}

} // namespace

void SmtpReplies::clientCommand(std::string_view line) {
    line = withoutLineEnd(line);
    // A new EHLO voids the earlier offers, since a server may offer something else once TLS is on.
    if (startsWithWord(line, "EHLO")) {
        inEhloAnswer_ = true;
        authOffered_ = false;
        sizeLimit_.reset();
    } else if (startsWithWord(line, "QUIT")) {
        quitting_ = true;
    } else if (startsWithWord(line, "AUTH")) {
        authSent_ = true;
    }
}

void SmtpReplies::ehloKeyword(std::string_view text) {
    if (startsWithWord(text, "AUTH")) {
        // "AUTH PLAIN" counts as an offer; a bare "AUTH" names no mechanism and does not.
        authOffered_ = text.size() > 5;
    } else if (startsWithWord(text, "SIZE")) {
        std::uint64_t limit = 0;
        const auto digits = text.substr(std::min<std::size_t>(5, text.size()));
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), limit);
        // "SIZE 1000" gives 1000. "SIZE", "SIZE 0", "SIZE 10x" or a number too big for 64 bits set
        // no limit.
        if (error == std::errc() && end == digits.data() + digits.size() && limit > 0)
            sizeLimit_ = limit;
    }
}

void SmtpReplies::serverLine(std::string_view raw) {
    const auto line = withoutLineEnd(raw);
    const bool wellFormed = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                            std::isdigit(static_cast<unsigned char>(line[1])) &&
                            std::isdigit(static_cast<unsigned char>(line[2])) &&
                            (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    if (!wellFormed)
        return;
    const bool last = line.size() == 3 || line[3] == ' ';
    const auto text = line.size() > 4 ? line.substr(4) : std::string_view();

    // The first line of an EHLO answer is the server's greeting name, not a keyword.
    if (inEhloAnswer_ && line.starts_with("250") && !pending_.empty())
        ehloKeyword(text);

    // The code is taken from the first line only, so "250-a" and "250 b" become "250 a b".
    if (pending_.empty())
        appendPrintable(pending_, line.substr(0, 3));
    if (!text.empty()) {
        pending_ += ' ';
        appendPrintable(pending_, text);
    }
    if (!last)
        return;
    inEhloAnswer_ = false;
    // The goodbye says nothing about why an exchange failed.
    if (!quitting_) {
        lastReply_ = pending_;
        lastCode_ = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    }
    pending_.clear();
}

} // namespace ds
