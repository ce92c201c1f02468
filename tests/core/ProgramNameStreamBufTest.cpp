/*
 * Checks that output sent through a stream gains the program's name at each line start, without
 * doubling a name already there.
 */
#include "core/ProgramNameStreamBuf.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// However the lines arrive (whole, in pieces, already named), each starts with the name once.
TEST(ProgramNameStreamBuf, EveryLineStartsWithTheNameOnce) {
    struct Case {
        std::vector<std::string> writes;
        std::string out;
    };
    // "progress" and "pro" begin like the name, so a line's start cannot be judged until enough of
    // it has arrived. "prog:x" lacks the space after the colon and therefore counts as unnamed.
    const Case cases[] = {
        {{"Fill the form above to Proceed\n"}, "prog: Fill the form above to Proceed\n"},
        {{"prog: already named\n"}, "prog: already named\n"},
        {{"pro", "g: named in pieces\n"}, "prog: named in pieces\n"},
        {{"progress 3 s\n"}, "prog: progress 3 s\n"},
        {{"prog:x\n"}, "prog: prog:x\n"},
        {{"one\ntwo\n", "prog: three\n"}, "prog: one\nprog: two\nprog: three\n"},
        {{"\n"}, "prog: \n"},
        {{"no line end"}, "prog: no line end"},
        {{"pr"}, "prog: pr"},
    };
    for (const auto& c : cases) {
        std::ostringstream sink;
        {
            // The inner scope ends before sink is read, so a start still undecided, such as "pr",
            // must be out by then.
            std::ostream err(sink.rdbuf());
            ds::NameEveryLine named(err, "prog");
            for (const auto& text : c.writes)
                err << text;
        }
        EXPECT_EQ(sink.str(), c.out) << c.writes.front();
    }
}

} // namespace
