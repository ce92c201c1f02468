// The report's figures: PNG files from the working folder are checked, and either their data is
// carried into the PDF unchanged or the pixels are decoded and embedded. A damaged or hostile
// file must end in a clear refusal, never a crash or a broken report.
#include "FuzzCheck.h"
#include "FuzzFile.h"
#include "core/CommandFailure.h"
#include "platform/pdf/PdfRenderer.h"
#include "platform/pdf/PngFlateData.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ds::fuzz::ScratchFolder folder;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const auto png = ds::PngFlateData::read(bytes);
    using Verdict = ds::PngFlateData::Verdict;
    if (png.verdict == Verdict::Embeddable) {
        FUZZ_CHECK(png.channels == 1 || png.channels == 3);
        FUZZ_CHECK(png.width > 0 && png.height > 0);
        FUZZ_CHECK(!png.zlibData.empty() && png.zlibData.size() < size);
    } else {
        FUZZ_CHECK(png.zlibData.empty());
    }

    const auto file = folder.write("Figure_1.png", data, size);
    ds::PdfPage page;
    page.images.push_back({file, 5.0, 5.0, 200.0, 110.0});
    try {
        const std::string pdf = ds::renderPdf({page});
        FUZZ_CHECK(png.verdict != Verdict::Damaged);
        FUZZ_CHECK(pdf.starts_with("%PDF-") && pdf.find("%%EOF") != std::string::npos);
    } catch (const ds::CommandFailure& failure) {
        // A file the check vouched for must go in.
        FUZZ_CHECK(png.verdict != Verdict::Embeddable);
        FUZZ_CHECK(std::string_view(failure.what()).find("Figure_1.png") != std::string_view::npos);
    }
    return 0;
}
