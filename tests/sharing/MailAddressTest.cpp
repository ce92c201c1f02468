/*
 * Checks two text validators that answer with an empty string for an accepted value and with a
 * short phrase naming the problem otherwise. Tables of value and expected phrase drive the tests,
 * so the exact wording is part of what is checked. A generated set of control characters is then
 * placed at several positions in an otherwise good address and host name. The cases share no state
 * and can run in any order.
 */
#include "sharing/MailAddress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// One table row, used for addresses and host names alike. The phrase is compared whole, so a value
// refused for a different reason than the expected one also fails.
struct Case {
    std::string value;
    std::string problem; // empty: accepted
};

TEST(MailAddress, OnlyPlainAddressesAreAccepted) {
    // The lengths sit on the limits: 64 before the @, labels of 63, 63 and 61, and four separators
    // give 64+1+63+1+63+1+61 = 254. Adding one "g" makes the last label 62, still within 63, so
    // that row can fail on the total length alone.
    const std::string local64(64, 'a');
    const std::string longest = local64 + "@" + std::string(63, 'd') + "." + std::string(63, 'e') +
                                "." + std::string(61, 'f'); // 254
    ASSERT_EQ(longest.size(), 254u);
    const std::vector<Case> cases = {
        {"field.office@example.test", ""},
        {"o'brien+survey@mail.example-site.test", ""},
        {"a@b", ""},
        {longest, ""},
        {longest + "g", "is longer than 254 characters"},
        {"rcpt@example.test" + std::string(1213, 'x'), "is longer than 254 characters"},
        {"", "is empty"},
        {"rcpt@example.test> NOTIFY=SUCCESS", "holds \">\""},
        {"rcpt@example.test NOTIFY=SUCCESS", "holds a space"},
        {"rcpt@example.test>", "holds \">\""},
        {"<rcpt@example.test>", "holds \"<\""},
        {"Field Office <fo@example.test>", "holds a space"},
        {"a@example.test,b@example.test", "holds \",\""},
        {"a@example.test;b@example.test", "holds \";\""},
        {"\"quoted\"@example.test", "holds \"\"\""},
        {"fo@example.test(comment)", "holds \"(\""},
        {"a@[127.0.0.1]", "holds \"[\""},
        {"a:b@example.test", "holds \":\""},
        {"a\\b@example.test", "holds \"\\\""},
        {"a@example.test\r\nRCPT TO:<b@example.test>", "holds a line break or control character"},
        {"a@example.test\tb", "holds a line break or control character"},
        {"b\xc3\xbcro@example.test", "holds characters outside ASCII"},
        {"no-at-sign.example.test", "is not a plain address of the form name@domain"},
        {"a@b@example.test", "is not a plain address of the form name@domain"},
        {"@example.test", "is not a plain address of the form name@domain"},
        {"a@", "is not a plain address of the form name@domain"},
        {".a@example.test", "is not a plain address of the form name@domain"},
        {"a..b@example.test", "is not a plain address of the form name@domain"},
        {"a@example..test", "is not a plain address of the form name@domain"},
        {"a@-example.test", "is not a plain address of the form name@domain"},
        {"a@exa_mple.test", "is not a plain address of the form name@domain"},
    };
    for (const auto& c : cases) {
        // The cut keeps a failure readable, since one value is 17 + 1213 = 1230 characters long.
        SCOPED_TRACE(c.value.substr(0, 80));
        EXPECT_EQ(ds::plainAddressProblem(c.value), c.problem);
    }
}

// Every control character, wherever it stands, keeps an address and a server name out of the
// SMTP commands and headers: C0 and DEL as bytes, C1 as the UTF-8 a typed text holds.
TEST(MailAddress, NoControlCharacterPassesAnywhere) {
    struct Control {
        std::string text;
        std::string problem;
    };
    std::vector<Control> controls;
    // The count-and-character constructor is needed for byte 0: built from a C string, that entry
    // would be empty and test nothing.
    for (int byte = 0x00; byte <= 0x1f; ++byte)
        controls.push_back(
            {std::string(1, static_cast<char>(byte)), "holds a line break or control character"});
    controls.push_back({"\x7f", "holds a line break or control character"});
    // U+0080 to U+009F are encoded in UTF-8 as 0xC2 followed by the code itself, so U+0085 becomes
    // C2 85. The braces make a string of these two bytes; parentheses would read the first as a
    // repeat count.
    for (int code = 0x80; code <= 0x9f; ++code)
        controls.push_back({std::string{static_cast<char>(0xc2), static_cast<char>(code)},
                            "holds characters outside ASCII"});
    ASSERT_EQ(controls.size(), 32u + 1u + 32u);

    for (const auto& control : controls) {
        const auto& c = control.text;
        SCOPED_TRACE(testing::PrintToString(c));
        // The positions cover both ends, the inside of each part and both sides of the @. The
        // character's phrase is expected at each one, so the form check must not answer first.
        for (const std::string& address :
             {c + "a@example.test", "a" + c + "b@example.test", "ab" + c + "@example.test",
              "ab@" + c + "example.test", "ab@exa" + c + "mple.test", "ab@example.test" + c}) {
            EXPECT_EQ(ds::plainAddressProblem(address), control.problem)
                << testing::PrintToString(address);
        }
        for (const std::string& host : {c + "mail.test", "ma" + c + "il.test", "mail.test" + c}) {
            EXPECT_EQ(ds::hostNameProblem(host), control.problem) << testing::PrintToString(host);
        }
    }
}

TEST(MailAddress, ServerIsAHostNameOnly) {
    const std::vector<Case> cases = {
        {"localhost", ""},
        {"smtp.example.test", ""},
        {"mail-1.example.test", ""},
        {"127.0.0.1", ""},
        {std::string(63, 'a') + ".test", ""},
        {std::string(64, 'a') + ".test", "is not a host name"},
        {"", "is empty"},
        {"localhost/evil", "holds \"/\""},
        {"localhost:2525", "holds \":\""},
        {"smtp://localhost", "holds \":\""},
        {"user@localhost", "holds \"@\""},
        {"local host", "holds a space"},
        {"localhost\r\n", "holds a line break or control character"},
        {"m\xc3\xa4il.test", "holds characters outside ASCII"},
        {".example.test", "is not a host name"},
        {"example..test", "is not a host name"},
        {"example.test.", "is not a host name"},
        {"-mail.test", "is not a host name"},
        {"mail_1.test", "is not a host name"},
        {std::string(250, 'a') + ".test", "is not a host name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 80));
        EXPECT_EQ(ds::hostNameProblem(c.value), c.problem);
    }
}

} // namespace
