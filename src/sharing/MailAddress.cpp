/*
 * Decides whether a mail address or host name may be used as it stands, and otherwise says why
 * not. Both public checks run from coarse to fine: empty, then control and non-ASCII characters,
 * then forbidden punctuation, then the grammar. The first problem found is the one returned, so
 * the order decides which message the user sees. The domain of an address and a host name share
 * the dotted-label rule, and nothing is altered or looked up.
 */
#include "sharing/MailAddress.h"

namespace ds {

namespace {

constexpr std::size_t kLongestHostName = 253;
constexpr std::size_t kLongestLabel = 63;

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The character is put into the message itself, so callers pass only printable ASCII, which
// characterProblem has established by then.
std::string holds(char c) {
    if (c == ' ')
        return "holds a space";
    return std::string("holds \"") + c + "\"";
}

// Characters shared by every check, found before the finer rules so the message names them.
std::string characterProblem(std::string_view text) {
    // Two passes give control characters precedence wherever they stand: text with an accented
    // letter followed by a line break is reported for the line break. The cast is needed because
    // plain char may be signed, which would make bytes above 0x7f negative.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return "holds a line break or control character";
    }
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 0x7f)
            return "holds characters outside ASCII";
    return {};
}

// Letters, digits and "-" in dot-separated labels; a label neither starts nor ends with "-".
bool isDottedLabels(std::string_view name) {
    if (name.empty() || name.size() > kLongestHostName)
        return false;
    std::size_t start = 0;
    // Takes one label per round and ends at the one without a dot after it. "a..b" fails on its
    // empty second label, and "a.b." on the empty one after the last dot. A single label such as
    // "localhost" passes.
    while (true) {
        const std::size_t dot = name.find('.', start);
        const auto label =
            name.substr(start, dot == std::string_view::npos ? name.npos : dot - start);
        if (label.empty() || label.size() > kLongestLabel || label.front() == '-' ||
            label.back() == '-')
            return false;
        for (const char c : label)
            if (!isLetterOrDigit(c) && c != '-')
                return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

// RFC 5321 dot-string: atext characters in dot-separated non-empty atoms.
bool isDotString(std::string_view local) {
    constexpr std::string_view atextSigns = "!#$%&'*+-/=?^_`{|}~";
    if (local.empty() || local.front() == '.' || local.back() == '.')
        return false;
    for (std::size_t i = 0; i < local.size(); ++i) {
        const char c = local[i];
        if (c == '.') {
            // Looking back one character stays in range, because a leading dot was refused above.
            if (local[i - 1] == '.')
                return false;
            continue;
        }
        if (!isLetterOrDigit(c) && atextSigns.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

} // namespace

// The specific checks come before the general one at the end, so a space or bracket is named
// instead of falling under "not a plain address".
std::string plainAddressProblem(std::string_view address) {
    if (address.empty())
        return "is empty";
    if (auto problem = characterProblem(address); !problem.empty())
        return problem;
    if (address.size() > kLongestAddress)
        return "is longer than " + std::to_string(kLongestAddress) + " characters";
    // What would turn the one address into a display name, a list, a comment, a quoted part or a
    // further SMTP parameter.
    for (const char c : address)
        if (std::string_view(" <>,;:\"()[]\\").find(c) != std::string_view::npos)
            return holds(c);
    // Exactly one "@" is required. The conditions must keep this order: the substr calls rely on a
    // position having been found. An "@" at the very start leaves an empty local part, which
    // isDotString refuses.
    const std::size_t at = address.find('@');
    if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos ||
        !isDotString(address.substr(0, at)) || !isDottedLabels(address.substr(at + 1)))
        return "is not a plain address of the form name@domain";
    return {};
}

// A port or path is named by its first sign: "mail:587" gives holds ":".
std::string hostNameProblem(std::string_view host) {
    if (host.empty())
        return "is empty";
    if (auto problem = characterProblem(host); !problem.empty())
        return problem;
    for (const char c : host)
        if (std::string_view(" /:@?#[]\\").find(c) != std::string_view::npos)
            return holds(c);
    if (!isDottedLabels(host))
        return "is not a host name";
    return {};
}

} // namespace ds
