/*
 * Gives each character the first face that covers it and starts a new run whenever the face
 * changes. mayNeedTrueType() works without faces, so it can be asked before any are fetched.
 */
#include "platform/pdf/TextRuns.h"

#include "platform/pdf/Cp1252.h"
#include "platform/pdf/ScriptSupport.h"

#include <optional>

namespace ds {
namespace {

std::optional<std::size_t> faceFor(char32_t c, const std::vector<TrueTypeFace>& faces) {
    if (!drawableWithoutShaping(c))
        return std::nullopt;
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (faces[i].covers(c))
            return i;
    return std::nullopt;
}

bool beyondCodePage(char32_t c) {
    return drawableWithoutShaping(c) && !cp1252Byte(c);
}

} // namespace

bool mayNeedTrueType(std::u32string_view text) {
    for (const char32_t c : text)
        if (beyondCodePage(c))
            return true;
    return false;
}

std::vector<TextRun> planTextRuns(std::u32string_view text,
                                  const std::vector<TrueTypeFace>& faces) {
    bool gained = false;
    for (const char32_t c : text)
        gained = gained || (beyondCodePage(c) && faceFor(c, faces));
    // Characters without a face are drawn as "?", so the plan is dropped when no face has that
    // either.
    const std::optional<std::size_t> question = faceFor(U'?', faces);
    if (!gained || !question)
        return {};

    std::vector<TextRun> runs;
    for (const char32_t c : text) {
        const std::optional<std::size_t> face = faceFor(c, faces);
        const char32_t drawn = face ? c : U'?';
        const std::size_t index = face ? *face : *question;
        // If face 0 has a and b but only face 1 has Ω, "aΩb" gives three runs, in faces 0, 1 and
        // 0.
        if (runs.empty() || runs.back().face != index)
            runs.push_back({index, {}});
        runs.back().text += drawn;
    }
    return runs;
}

} // namespace ds
