// Text as a search compares it: case, accents and the like set aside, so that "zak" finds "Żak"
// and "lukasz" finds "Łukasz".
#pragma once

#include <QString>

namespace ds {

QString foldForSearch(const QString& text);

} // namespace ds
