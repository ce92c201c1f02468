#include "platform/pdf/HpdfDocument.h"

#include "core/CommandFailure.h"

#include <cstdio>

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
