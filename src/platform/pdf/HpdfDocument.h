// Owns one libharu document. libharu reports errors through a callback that must not throw
// across its C frames, so the callback only records the error and check() raises it afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <hpdf.h>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ds {

// addPngFilteredImage, setToUnicode and setInfoText do what libharu's public interface offers no
// way to do (an image stream that keeps data deflated elsewhere; a font's ToUnicode map replaced;
// a document information text beyond one single-byte encoding), by writing into its internal
// structures: the document's memory manager, cross-reference table, information dictionary and
// error, a stream dictionary's filter, write hook, class and stream. A release may lay these out
// or use them differently, so they are pinned to the one they were written and checked against;
// tests/report/LibharuVersionTest.cpp fails on any other.
inline constexpr int kLibharuVersionId = 20300; // HPDF_VERSION_ID
inline constexpr const char* kLibharuVersionText = "2.3.0";

class HpdfDocument {
public:
    HpdfDocument();
    ~HpdfDocument();
    HpdfDocument(const HpdfDocument&) = delete;
    HpdfDocument& operator=(const HpdfDocument&) = delete;

    HPDF_Doc get() const { return doc_; }

    // Throws CommandFailure naming `what` when libharu reported an error since the last check.
    void check(const std::string& what);
    bool hasError() const { return error_ != HPDF_OK; }
    // Forgets a recorded error (after the caller has turned it into its own message).
    void resetError();

    // An image XObject whose stream is the pieces of `zlibData` joined exactly as given: 8-bit
    // samples of `channels` (1 grey, 3 RGB) colours in PNG-filtered rows, as a PNG's IDAT chunks
    // hold them. nullptr when libharu failed; check() then names the error.
    HPDF_Image addPngFilteredImage(const std::vector<std::string_view>& zlibData,
                                   std::uint32_t width, std::uint32_t height, int channels);

    // A TrueType font embedded as a subset (the outlines of the glyphs drawn), addressed in
    // UTF-8. nullptr when the file is damaged or libharu cannot read it; the error is then
    // already forgotten, so the caller can try another face.
    HPDF_Font loadTrueTypeFont(const std::filesystem::path& file);
    // Replaces the ToUnicode CMap of a font from loadTrueTypeFont with one that maps each of
    // `codes`, the codes drawn with it, to its text.
    void setToUnicode(HPDF_Font font, const std::map<char32_t, std::u32string>& codes);

    // A text of the document information (HPDF_INFO_TITLE, _AUTHOR, _CREATOR, _SUBJECT,
    // _KEYWORDS) from UTF-8, written as a UTF-16BE text string so that every script survives.
    // A text longer than readers are sure to take is cut at a character.
    void setInfoText(HPDF_InfoType type, std::string_view utf8);

    // The finished document as bytes.
    std::string save();

private:
    static void HPDF_STDCALL onError(HPDF_STATUS error, HPDF_STATUS detail, void* self);

    HPDF_Doc doc_ = nullptr;
    HPDF_STATUS error_ = HPDF_OK;
    HPDF_STATUS detail_ = HPDF_OK;
    bool utfEncodings_ = false;
};

} // namespace ds
