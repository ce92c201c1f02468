// Runs one of the command-line tools the tests check real files with (poppler's pdfinfo,
// pdftotext, pdfimages, …) and gives its standard output; a failed run fails the test.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

namespace ds::test {

std::string runTool(const QString& program, const QStringList& arguments);
QString pathArgument(const std::filesystem::path& path);

} // namespace ds::test
