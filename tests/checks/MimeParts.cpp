/*
 * Cuts a message with plain string searches, at CR LF alone. boundaryOf reads from a Content-Type
 * value, as splitEntity returns it, the text by which multipartBodies cuts the body, and
 * splitEntity can then split the parts in turn. Malformed input throws nothing: it shows in the
 * fields and parts returned, or in closed staying false.
 */
#include "checks/MimeParts.h"

namespace ds::test {

MimeEntity splitEntity(const std::string& text) {
    MimeEntity entity;
    const auto end = text.find("\r\n\r\n");
    const std::string block = text.substr(0, end);
    // Without an empty line the whole text counts as fields and the body is empty.
    entity.body = end == std::string::npos ? std::string() : text.substr(end + 4);
    std::size_t at = 0;
    while (at <= block.size()) {
        auto next = block.find("\r\n", at);
        if (next == std::string::npos)
            next = block.size();
        const std::string line = block.substr(at, next - at);
        at = next + 2;
        if (line.empty())
            continue;
        // A folded line joins the value before it and keeps its leading blank. With no field
        // before it, it is read as a field itself.
        if ((line[0] == ' ' || line[0] == '\t') && !entity.headers.empty()) {
            entity.headers.back().second += line;
            continue;
        }
        const auto colon = line.find(':');
        std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        if (!value.empty() && value[0] == ' ')
            value.erase(0, 1);
        entity.headers.emplace_back(line.substr(0, colon), value);
    }
    return entity;
}

std::string boundaryOf(const std::string& contentType) {
    const std::string key = "boundary=\"";
    const auto start = contentType.find(key);
    if (start == std::string::npos)
        return {};
    const auto end = contentType.find('"', start + key.size());
    return contentType.substr(start + key.size(), end - start - key.size());
}

std::vector<std::string> multipartBodies(const std::string& body, const std::string& boundary,
                                         bool& closed) {
    closed = false;
    std::vector<std::string> parts;
    const std::string first = "--" + boundary + "\r\n";
    if (body.rfind(first, 0) != 0)
        return parts;
    const std::string delimiter = "\r\n--" + boundary;
    std::size_t at = first.size();
    while (true) {
        const auto next = body.find(delimiter, at);
        if (next == std::string::npos)
            return parts;
        // With boundary b, "--b\r\nX\r\n--b--\r\n" has X at 5 and the next delimiter at 6. The
        // "--" at 11 and its CR LF end at 15, the size, so closed becomes true.
        parts.push_back(body.substr(at, next - at));
        const auto after = next + delimiter.size();
        if (body.compare(after, 4, "--\r\n") == 0) {
            // Bytes after the closing delimiter leave closed false, but the parts are still
            // returned.
            closed = after + 4 == body.size();
            return parts;
        }
        if (body.compare(after, 2, "\r\n") != 0)
            return parts;
        at = after + 2;
    }
}

} // namespace ds::test
