/*
 * Builds a survey record in two steps: initialSurveyRecord gives it starting values, several drawn
 * from the caller's random source, and InputFromUnit lays the form's entries over it. A blank
 * entry leaves the field as it was. Numeric text goes through the two read functions, which turn a
 * parse error into a CommandFailure naming the entry's caption.
 */
#include "core/SurveyRecord.h"

#include "core/CommandFailure.h"
#include "core/NumberParse.h"
#include "core/NumberText.h"
#include "core/RandomDraw.h"

namespace ds {

SurveyRecord initialSurveyRecord(RandomDraw& random, const std::string& mailRecipient) {
    SurveyRecord record;
    // Stands until InputFromUnit finds a non-empty email_id_field.
    record.toaddr = mailRecipient;
    record.RockStrength = random.between(30, 70);
    record.WaterQuantum = random.between(3000, 10000);
    record.WaterQuality = random.between(40, 80);
    record.Salinity = random.between(10, 40);
    record.Permiability = random.between(40, 80);
    return record;
}

std::int64_t readWholeEntry(const std::string& text, const char* caption) {
    const auto parsed = parseWholeNumber(text);
    if (const auto* value = std::get_if<std::int64_t>(&parsed))
        return *value;
    if (std::get<ParseError>(parsed) == ParseError::OutOfRange)
        throw CommandFailure(std::string(caption) + " is too large");
    // InputFromUnit skips blank entries before calling, so this message serves callers that pass
    // empty text straight in.
    if (text.empty())
        throw CommandFailure(std::string(caption) + " is empty: enter a whole number");
    throw CommandFailure(std::string(caption) + " must be a whole number");
}

double readDecimalEntry(const std::string& text, const char* caption) {
    const auto parsed = parseDecimalNumber(text);
    if (const auto* value = std::get_if<double>(&parsed))
        return *value;
    if (std::get<ParseError>(parsed) == ParseError::OutOfRange)
        throw CommandFailure(std::string(caption) + " is too large");
    throw CommandFailure(std::string(caption) + " must be a decimal number");
}

// Entries are applied in turn: when one is refused, the exception leaves those before it already
// stored in record.
void InputFromUnit(SurveyRecord& record, const FormEntries& entries, RandomDraw& random) {
    if (!entries.name_field.empty())
        record.SurveyorName = entries.name_field;
    if (!entries.course_field.empty())
        record.CustomerName = entries.course_field;
    if (!entries.address_field.empty())
        record.placeName = entries.address_field;
    if (!entries.sem_field.empty())
        record.maY = readWholeEntry(entries.sem_field, "Depth Range");
    if (!entries.maX_field.empty())
        record.maX = readWholeEntry(entries.maX_field, "Sensor Range");
    // Must follow the reading of sem_field, since the draw takes maY. It is made on every call,
    // even when that entry is blank.
    record.source3 = drawFraction(random, 90, 98, record.maY);
    // Derived from the draw just made: a source3 of 95 gives 115.
    record.TotalBHD = record.source3 + 20;
    if (!entries.form_no_field.empty())
        record.lat = readDecimalEntry(entries.form_no_field, "Latitude");
    if (!entries.contact_no_field.empty())
        record.lon = readDecimalEntry(entries.contact_no_field, "Longitude");
    // Outside the conditions above, so the texts match lat and lon even when both entries were
    // blank.
    record.lat_str = numberText(record.lat);
    record.lon_str = numberText(record.lon);
    if (!entries.email_id_field.empty())
        record.toaddr = entries.email_id_field;
}

} // namespace ds
