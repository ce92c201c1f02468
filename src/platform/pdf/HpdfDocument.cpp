#include "platform/pdf/HpdfDocument.h"

#include "core/CommandFailure.h"
#include "platform/pdf/ToUnicodeCMap.h"
#include "platform/pdf/TrueTypeCheck.h"
#include "platform/pdf/Utf8Text.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace ds {

HpdfDocument::HpdfDocument() : doc_(HPDF_New(&HpdfDocument::onError, this)) {
    if (!doc_)
        throw CommandFailure("PDF writer could not start (out of memory)");
}

HpdfDocument::~HpdfDocument() {
    HPDF_Free(doc_);
}

void HPDF_STDCALL HpdfDocument::onError(HPDF_STATUS error, HPDF_STATUS detail, void* self) {
    auto* document = static_cast<HpdfDocument*>(self);
    // The first error is the cause; later ones are usually its consequences.
    if (document->error_ == HPDF_OK) {
        document->error_ = error;
        document->detail_ = detail;
    }
}

void HpdfDocument::check(const std::string& what) {
    if (error_ == HPDF_OK)
        return;
    char code[48];
    std::snprintf(code, sizeof code, "libharu error 0x%04X, detail %u",
                  static_cast<unsigned>(error_), static_cast<unsigned>(detail_));
    resetError();
    throw CommandFailure(what + " (" + code + ")");
}

void HpdfDocument::resetError() {
    error_ = HPDF_OK;
    detail_ = HPDF_OK;
    HPDF_ResetError(doc_);
}

namespace {

// libharu drops a /Filter entry from every stream it does not compress itself, so the entry is
// written by the dictionary's write hook, which runs just before the dictionary closes.
HPDF_STATUS writeFlateFilter(HPDF_Dict, HPDF_Stream out) {
    return HPDF_Stream_WriteStr(out, "/Filter /FlateDecode\012");
}

HPDF_Image buildPngFilteredImage(HPDF_Doc doc, const std::vector<std::string_view>& zlibData,
                                 std::uint32_t width, std::uint32_t height, int channels) {
    // The xref owns the new object from here on, whatever fails below.
    HPDF_Dict image = HPDF_DictStream_New(doc->mmgr, doc->xref);
    if (!image)
        return nullptr;
    image->header.obj_class |= HPDF_OSUBCLASS_XOBJECT;
    // Already deflated: libharu must copy the bytes, not compress them again.
    image->filter = HPDF_STREAM_FILTER_NONE;
    image->write_fn = &writeFlateFilter;
    const auto widthNumber = static_cast<HPDF_INT32>(width);
    HPDF_STATUS status = HPDF_Dict_AddName(image, "Type", "XObject");
    status |= HPDF_Dict_AddName(image, "Subtype", "Image");
    status |= HPDF_Dict_AddNumber(image, "Width", widthNumber);
    status |= HPDF_Dict_AddNumber(image, "Height", static_cast<HPDF_INT32>(height));
    status |= HPDF_Dict_AddName(image, "ColorSpace", channels == 1 ? "DeviceGray" : "DeviceRGB");
    status |= HPDF_Dict_AddNumber(image, "BitsPerComponent", 8);
    if (status != HPDF_OK)
        return nullptr;

    // Predictor 15: every row starts with its own PNG filter-type byte.
    HPDF_Dict parameters = HPDF_Dict_New(doc->mmgr);
    if (!parameters)
        return nullptr;
    status = HPDF_Dict_AddNumber(parameters, "Predictor", 15);
    status |= HPDF_Dict_AddNumber(parameters, "Colors", channels);
    status |= HPDF_Dict_AddNumber(parameters, "BitsPerComponent", 8);
    status |= HPDF_Dict_AddNumber(parameters, "Columns", widthNumber);
    status |= HPDF_Dict_Add(image, "DecodeParms", parameters);
    if (status != HPDF_OK)
        return nullptr;

    for (const std::string_view piece : zlibData)
        if (HPDF_Stream_Write(image->stream, reinterpret_cast<const HPDF_BYTE*>(piece.data()),
                              static_cast<HPDF_UINT>(piece.size())) != HPDF_OK)
            return nullptr;
    return image;
}

} // namespace

HPDF_Image HpdfDocument::addPngFilteredImage(const std::vector<std::string_view>& zlibData,
                                             std::uint32_t width, std::uint32_t height,
                                             int channels) {
    HPDF_Image image = buildPngFilteredImage(doc_, zlibData, width, height, channels);
    // The object functions only record their errors; this hands one to onError.
    if (!image)
        HPDF_CheckError(&doc_->error);
    return image;
}

HPDF_Font HpdfDocument::loadTrueTypeFont(const std::filesystem::path& file) {
    if (!plausibleTrueTypeFile(file))
        return nullptr;
    if (!utfEncodings_) {
        HPDF_UseUTFEncodings(doc_);
        check("PDF could not take UTF-8 text");
        utfEncodings_ = true;
    }
    const char* name = HPDF_LoadTTFontFromFile(doc_, file.c_str(), HPDF_TRUE);
    HPDF_Font font = name ? HPDF_GetFont(doc_, name, "UTF-8") : nullptr;
    if (!font || hasError()) {
        resetError();
        return nullptr;
    }
    return font;
}

void HpdfDocument::setToUnicode(HPDF_Font font, const std::map<char32_t, std::u32string>& codes) {
    // libharu gives its fonts the encoding CMap as ToUnicode; that one maps codes to CIDs with
    // operators a ToUnicode CMap may not use, so readers have to guess the text.
    auto cmap = static_cast<HPDF_Dict>(HPDF_Dict_GetItem(font, "ToUnicode", HPDF_OCLASS_DICT));
    if (!cmap || !cmap->stream) {
        resetError();
        throw CommandFailure("PDF font has no ToUnicode map to replace");
    }
    // The encoding CMap's own entries do not belong in a ToUnicode stream; a missing one is
    // no error.
    for (const char* key : {"Type", "CMapName", "CIDSystemInfo", "WMode"})
        HPDF_Dict_RemoveElement(cmap, key);
    HPDF_MemStream_FreeData(cmap->stream);
    HPDF_Stream_WriteStr(cmap->stream, toUnicodeCMap(codes).c_str());
    check("PDF text map could not be written");
}

namespace {

const char* infoKey(HPDF_InfoType type) {
    switch (type) {
    case HPDF_INFO_TITLE:
        return "Title";
    case HPDF_INFO_AUTHOR:
        return "Author";
    case HPDF_INFO_CREATOR:
        return "Creator";
    case HPDF_INFO_SUBJECT:
        return "Subject";
    case HPDF_INFO_KEYWORDS:
        return "Keywords";
    default:
        return nullptr;
    }
}

// The byte order mark, then each character in one or two code units, high byte first; at most
// `limit` bytes, never half a character.
std::string utf16BigEndian(std::string_view utf8, std::size_t limit) {
    std::string out = "\xFE\xFF";
    const auto unit = [&out](char32_t u) {
        out += static_cast<char>((u >> 8) & 0xFF);
        out += static_cast<char>(u & 0xFF);
    };
    for (const char32_t c : decodeUtf8(utf8)) {
        if (out.size() + (c > 0xFFFF ? 4 : 2) > limit)
            break;
        if (c > 0xFFFF) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

} // namespace

void HpdfDocument::setInfoText(HPDF_InfoType type, std::string_view utf8) {
    const char* key = infoKey(type);
    if (!key)
        throw std::logic_error("not a text of the document information");
    // libharu makes the dictionary and the entry, and writes its strings in one single-byte
    // encoding; a hex string of UTF-16BE takes the entry's place. Older readers take strings of
    // up to 32767 bytes.
    HPDF_SetInfoAttr(doc_, type, "");
    check("PDF document information could not be set");
    std::string bytes = utf16BigEndian(utf8, 32766);
    HPDF_Binary value = HPDF_Binary_New(doc_->mmgr, reinterpret_cast<HPDF_BYTE*>(bytes.data()),
                                        static_cast<HPDF_UINT>(bytes.size()));
    if (!value || HPDF_Dict_Add(doc_->info, key, value) != HPDF_OK)
        HPDF_CheckError(&doc_->error);
    check("PDF document information could not be set");
}

std::string HpdfDocument::save() {
    HPDF_SaveToStream(doc_);
    check("PDF could not be assembled");
    std::string bytes(HPDF_GetStreamSize(doc_), '\0');
    HPDF_UINT32 done = 0;
    while (done < bytes.size()) {
        HPDF_UINT32 chunk = static_cast<HPDF_UINT32>(bytes.size() - done);
        const HPDF_STATUS status =
            HPDF_ReadFromStream(doc_, reinterpret_cast<HPDF_BYTE*>(bytes.data() + done), &chunk);
        done += chunk;
        if (status == HPDF_STREAM_EOF)
            break;
        check("PDF could not be read back from memory");
        if (chunk == 0)
            break;
    }
    // The stream reports EOF through the error handler as well; it is not a failure here.
    if (error_ == HPDF_STREAM_EOF)
        resetError();
    check("PDF could not be read back from memory");
    bytes.resize(done);
    return bytes;
}

} // namespace ds
