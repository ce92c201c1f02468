// The survey report's document: the page model of the PDF layer with the report's page header
// (an empty band that starts content 30 mm from the top) and its "Page n/{nb}" footer.
#pragma once

#include "platform/pdf/PdfDocument.h"

namespace ds {

class PDF : public PdfDocument {
protected:
    void header() override;
    void footer() override;
};

} // namespace ds
