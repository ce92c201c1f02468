/*
 * Prepares what the archive stores about a survey: the record's values beside the form's entries,
 * a new UUID and the local time as text. isSurveyUuid accepts the spelling newSurveyUuid produces,
 * lower case without braces, and refuses capitals.
 */
#include "archive/ArchivedSurvey.h"

#include "core/NumberText.h"

#include <QDateTime>
#include <QUuid>
#include <cstdlib>

namespace ds {

ArchivedSurvey archivedSurveyOf(const SurveyRecord& record, const FormEntries& entries,
                                std::string unitAnswer, std::optional<std::uint64_t> seed) {
    ArchivedSurvey survey;
    survey.entries = entries;
    survey.customer = record.SurveyorName;
    survey.surveyor = record.CustomerName;
    survey.place = record.placeName;
    survey.latitude = record.lat_str;
    survey.longitude = record.lon_str;
    survey.source1 = numberText(record.source1);
    survey.source2 = numberText(record.source2);
    survey.source3 = numberText(record.source3);
    survey.totalBHD = numberText(record.TotalBHD);
    survey.rockStrength = record.RockStrength;
    survey.waterQuantum = record.WaterQuantum;
    survey.waterQuality = record.WaterQuality;
    survey.salinity = record.Salinity;
    survey.permiability = record.Permiability;
    survey.unitAnswer = std::move(unitAnswer);
    survey.seed = seed;
    survey.recipient = record.toaddr;
    return survey;
}

std::string newSurveyUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

bool isSurveyUuid(const std::string& text) {
    if (text.size() != 36)
        return false;
    // Only the shape is checked, dashes at four fixed places and hex digits elsewhere, so a UUID
    // of any version passes.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string archiveTimeNow() {
    // The clock is read once, so that the time and its offset belong to the same moment even when
    // summer time begins or ends.
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    // The sign is written separately below, so the minutes are made positive here: an offset of
    // -12600 seconds gives 210 and ends up as "-03:30".
    const int minutes = std::abs(offset) / 60;
    // Written out by hand: the toolkit's ISO form says "Z" for a zero offset, which sorts and
    // reads differently from every other offset.
    const QString text = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
                         (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
                         QStringLiteral("%1:%2")
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return text.toStdString();
}

} // namespace ds
