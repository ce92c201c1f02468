// HpdfDocument writes into libharu's internal structures (docs/design.md, "What reaches into
// libharu"), which another release may lay out differently without a word from the compiler.
// Both the headers built against and the library loaded must be the release it was checked on.
#include "platform/pdf/HpdfDocument.h"

#include <gtest/gtest.h>
#include <hpdf.h>
#include <string>

#define DS_LIBHARU_RECHECK                                                                         \
    "HpdfDocument was written against libharu 2.3.0. Before moving kLibharuVersionId/Text "        \
    "(src/platform/pdf/HpdfDocument.h) to this release, re-check against its own sources: "        \
    "addPngFilteredImage (HPDF_Doc_Rec's mmgr, xref and error; HPDF_DictStream_New; a "            \
    "dictionary's header.obj_class, filter, write_fn and stream; HPDF_Stream_Write/WriteStr) "     \
    "and setToUnicode (the font's ToUnicode item and its stream, HPDF_Dict_RemoveElement, "        \
    "HPDF_MemStream_FreeData) and setInfoText (HPDF_Doc_Rec's info, HPDF_Binary_New, "             \
    "HPDF_Dict_Add replacing an entry); then run report_tests and look at a report's images, "     \
    "copied text and document properties."

static_assert(HPDF_VERSION_ID == ds::kLibharuVersionId,
              "built against libharu " HPDF_VERSION_TEXT ". " DS_LIBHARU_RECHECK);

namespace {

TEST(Libharu, TheLibraryLoadedIsTheReleaseHpdfDocumentWasWrittenAgainst) {
    const std::string loaded = HPDF_GetVersion();
    EXPECT_EQ(loaded, ds::kLibharuVersionText)
        << "libharu " << loaded << " is loaded at run time. " << DS_LIBHARU_RECHECK;
    EXPECT_EQ(std::string(HPDF_VERSION_TEXT), ds::kLibharuVersionText)
        << "built against libharu " << HPDF_VERSION_TEXT << ". " << DS_LIBHARU_RECHECK;
}

} // namespace
