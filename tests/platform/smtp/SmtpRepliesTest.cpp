/*
 * Replays scripted SMTP conversations into ds::SmtpReplies and checks what it concludes from them:
 * what the server offers, which answer came last and whether a login was sent. Each test lists its
 * lines in order; replay feeds them to one fresh object and returns it, so the getters show the
 * state after the whole conversation. No connection is opened.
 */
#include "platform/smtp/SmtpReplies.h"

#include <gtest/gtest.h>

namespace {

// A conversation as libcurl hands it over: "C:" lines are the client's, "S:" the server's.
ds::SmtpReplies replay(const std::vector<std::string>& lines) {
    ds::SmtpReplies replies;
    for (const auto& line : lines) {
        // The three-character marker is cut off and the CRLF of the wire put back. A line that
        // does not begin with "C: " counts as the server's, so a mistyped marker turns a command
        // into an answer.
        const auto text = line.substr(3) + "\r\n";
        if (line.starts_with("C: "))
            replies.clientCommand(text);
        else
            replies.serverLine(text);
    }
    return replies;
}

TEST(SmtpReplies, TheLatestEhloAnswerSaysWhatIsOffered) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool authOffered;
        std::optional<std::uint64_t> sizeLimit;
    };
    // The first two cases answer EHLO twice: the later SIZE 2048 replaces 1000 although its
    // keyword is in lower case, and an AUTH offered only before STARTTLS no longer counts.
    const std::vector<Case> cases = {
        {"AUTH and SIZE after STARTTLS",
         {"S: 220 hi", "C: EHLO me", "S: 250-mx", "S: 250-SIZE 1000", "S: 250-STARTTLS",
          "S: 250 HELP", "C: STARTTLS", "S: 220 go", "C: EHLO me", "S: 250-mx", "S: 250-size 2048",
          "S: 250-AUTH LOGIN PLAIN", "S: 250 HELP"},
         true,
         2048},
        {"AUTH only before STARTTLS",
         {"C: EHLO me", "S: 250-mx", "S: 250-AUTH PLAIN", "S: 250 STARTTLS", "C: STARTTLS",
          "S: 220 go", "C: EHLO me", "S: 250-mx", "S: 250 HELP"},
         false,
         std::nullopt},
        {"SIZE 0 is no fixed limit",
         {"C: EHLO me", "S: 250-mx", "S: 250-SIZE 0", "S: 250 AUTH PLAIN"},
         true,
         std::nullopt},
        {"SIZE without a number",
         {"C: EHLO me", "S: 250-mx", "S: 250-SIZE", "S: 250 HELP"},
         false,
         std::nullopt},
        {"AUTH without mechanisms",
         {"C: EHLO me", "S: 250-mx", "S: 250 AUTH"},
         false,
         std::nullopt},
        {"the greeting name is no keyword",
         {"C: EHLO me", "S: 250-AUTH", "S: 250 HELP"},
         false,
         std::nullopt},
        {"AUTHX is another keyword",
         {"C: EHLO me", "S: 250-mx", "S: 250 AUTHX PLAIN"},
         false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto replies = replay(c.lines);
        EXPECT_EQ(replies.authOffered(), c.authOffered);
        EXPECT_EQ(replies.sizeLimit(), c.sizeLimit);
    }
}

TEST(SmtpReplies, TheLastAnswerBeforeQuitIsKeptPrintable) {
    // Both 554 lines form one answer: the code appears once, the texts are joined by a space, and
    // the bytes 0x01 and 0xff each become a question mark. The 221 after QUIT must not replace it.
    const auto replies = replay({"C: EHLO me", "S: 250-mx", "S: 250 HELP", "C: MAIL FROM:<a@b>",
                                 "S: 250 OK", "C: DATA", "S: 354 go", "S: 554-5.7.1 Rejected",
                                 "S: 554 5.7.1 by\x01 policy\xff", "C: QUIT", "S: 221 Bye"});
    EXPECT_EQ(replies.lastReply(), "554 5.7.1 Rejected 5.7.1 by? policy?");
    EXPECT_EQ(replies.lastCode(), 554);

    // The answer is 504 characters long, the code and a space before 500 letters. The kept text
    // stops at 200, and the code is still read.
    std::vector<std::string> lines = {"C: DATA", "S: 552 " + std::string(500, 'x')};
    const auto longReply = replay(lines);
    EXPECT_EQ(longReply.lastReply().size(), 200u);
    EXPECT_EQ(longReply.lastCode(), 552);
}

// Only the verb of a client line is looked at: the login's line never shows up anywhere.
TEST(SmtpReplies, TheLoginLineIsOnlyNoted) {
    const auto replies = replay({"C: AUTH PLAIN c2VjcmV0", "S: 535 5.7.8 Authentication failed"});
    EXPECT_TRUE(replies.authSent());
    EXPECT_EQ(replies.lastReply(), "535 5.7.8 Authentication failed");
    EXPECT_FALSE(replay({"C: EHLO me"}).authSent());
}

} // namespace
