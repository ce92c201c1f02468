/*
 * Table-driven checks of three functions: one renders raw bytes as a Python-style bytes literal,
 * one accepts or rejects UTF-8, and one accepts a host with an optional port. Each test walks its
 * own table and shares no state with the others. EXPECT_EQ lets the loop go on after a mismatch,
 * so one run reports every failing row.
 */
#include "unit/BytesLiteral.h"

#include "unit/UnitLink.h"
#include "unit/Utf8Check.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Single quotes are the default; double quotes are chosen only when the bytes hold a single quote
// and no double quote. With both present, as in it's "x", the literal keeps single quotes and
// escapes the inner one.
TEST(BytesLiteral, QuotesAndEscapes) {
    struct Case {
        std::string bytes;
        std::string literal;
    };
    // The s suffix keeps the row that starts with NUL whole; as a plain C string it would arrive
    // empty. Space and ~ bound the printable range, so 7f is already escaped.
    const std::vector<Case> cases = {
        {"", "b''"},
        {"Tolvane3D unit ready", "b'Tolvane3D unit ready'"},
        {"it's", "b\"it's\""},
        {"it's \"x\"", "b'it\\'s \"x\"'"},
        {"\"", "b'\"'"},
        {"'\\", "b\"'\\\\\""},
        {"a\\b", "b'a\\\\b'"},
        {"\t\n\r", "b'\\t\\n\\r'"},
        {"\x00\x01\x0b\x0c\x1f"s, "b'\\x00\\x01\\x0b\\x0c\\x1f'"},
        {" ~\x7f\x80\xc3\xa9\xff", "b' ~\\x7f\\x80\\xc3\\xa9\\xff'"},
        {"<html>\r\n", "b'<html>\\r\\n'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ds::bytesLiteral(c.bytes), c.literal) << c.literal;
}

TEST(Utf8Check, StrictLikeAPythonDecoder) {
    struct Case {
        std::string bytes;
        bool valid;
        const char* what;
    };
    // Rows sit on both sides of each limit: ed 9f bf is U+D7FF and passes, while ed a0 80 would be
    // U+D800 and fails. Likewise f4 90 80 80 would decode to 0x110000, one past the maximum.
    const std::vector<Case> cases = {
        {"", true, "empty"},
        {"plain ascii\n", true, "ascii"},
        {"\x00"s, true, "NUL"},
        {"\xc3\xa9", true, "U+00E9"},
        {"\xe2\x82\xac", true, "U+20AC"},
        {"\xed\x9f\xbf", true, "U+D7FF, below the surrogates"},
        {"\xee\x80\x80", true, "U+E000, above the surrogates"},
        {"\xef\xbf\xbf", true, "U+FFFF"},
        {"\xf0\x90\x80\x80", true, "U+10000"},
        {"\xf4\x8f\xbf\xbf", true, "U+10FFFF"},
        {"\xc0\x80", false, "overlong NUL"},
        {"\xc1\xbf", false, "overlong two bytes"},
        {"\xe0\x80\x80", false, "overlong three bytes"},
        {"\xe0\x9f\xbf", false, "overlong U+07FF"},
        {"\xed\xa0\x80", false, "surrogate U+D800"},
        {"\xed\xbf\xbf", false, "surrogate U+DFFF"},
        {"\xf0\x8f\xbf\xbf", false, "overlong four bytes"},
        {"\xf4\x90\x80\x80", false, "above U+10FFFF"},
        {"\xf5\x80\x80\x80", false, "lead byte F5"},
        {"\xff", false, "byte FF"},
        {"\x80", false, "lone continuation"},
        {"a\xc3", false, "truncated two bytes"},
        {"\xe2\x82", false, "truncated three bytes"},
        {"\xf0\x9f\x98", false, "truncated four bytes"},
        {"\xe2\x28\xa1", false, "bad second byte"},
        {"\xe2\x82\x28", false, "bad third byte"},
        {"\xc3\xa9\x80", false, "extra continuation"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ds::isValidUtf8(c.bytes), c.valid) << c.what;
}

TEST(UnitAddress, HostWithOptionalPortOnly) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // A colon after the host demands a port from 1 to 65535, and an IPv6 address needs its
    // brackets closed.
    const std::vector<Case> cases = {
        {"192.168.4.1", true},
        {"127.0.0.1:8080", true},
        {"unit.local", true},
        {"unit-3:65535", true},
        {"[::1]", true},
        {"[::1]:80", true},
        {"", false},
        {"127.0.0.1/x", false},
        {"user@127.0.0.1", false},
        {"127.0.0.1:0", false},
        {"127.0.0.1:65536", false},
        {"127.0.0.1:", false},
        {"127.0.0.1:8o", false},
        {"a b", false},
        {"host?x", false},
        {"[::1", false},
        {"[::1]x", false},
        {"-host", false},
        {"http://127.0.0.1", false},
    };
    // The added quotes make the empty row visible in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(ds::isHostAndPort(c.text), c.accepted) << '"' << c.text << '"';
}

} // namespace
