/*
 * Turns a survey into JSON text and back. Writing and reading walk the same two tables of keys and
 * field pointers, so a field listed there is handled in both directions; the format number, UUID,
 * seed and GNSS fix have their own code because they can be absent or need checking. Reading is
 * strict: the first thing that does not fit throws through refuse(), so a half-filled survey is
 * never returned.
 */
#include "archive/SurveyMetadata.h"

#include "archive/ArchiveError.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <charconv>
#include <utility>
#include <vector>

namespace ds {
namespace {

// Written into each file and compared for equality on reading: raising it makes
// parseSurveyMetadata() refuse the files written before.
constexpr int kFormat = 1;

// Every text of the survey under its key, in one place for writing and reading.
std::vector<std::pair<const char*, std::string*>> texts(ArchivedSurvey& s) {
    // The keys are the file format. readText() refuses a missing key, so renaming or adding one
    // here makes existing files unreadable. The pointers lead into `s`, which must outlive the
    // result.
    auto& e = s.entries;
    return {{"time", &s.time},
            {"name_field", &e.name_field},
            {"course_field", &e.course_field},
            {"sem_field", &e.sem_field},
            {"maX_field", &e.maX_field},
            {"form_no_field", &e.form_no_field},
            {"contact_no_field", &e.contact_no_field},
            {"email_id_field", &e.email_id_field},
            {"address_field", &e.address_field},
            {"customer", &s.customer},
            {"surveyor", &s.surveyor},
            {"place", &s.place},
            {"latitude", &s.latitude},
            {"longitude", &s.longitude},
            {"source1", &s.source1},
            {"source2", &s.source2},
            {"source3", &s.source3},
            {"totalBHD", &s.totalBHD},
            {"unitAnswer", &s.unitAnswer},
            {"recipient", &s.recipient}};
}

// The same kind of table for the whole numbers, with the same rules for its keys and pointers.
std::vector<std::pair<const char*, std::int64_t*>> numbers(ArchivedSurvey& s) {
    return {{"id", &s.id},
            {"rockStrength", &s.rockStrength},
            {"waterQuantum", &s.waterQuantum},
            {"waterQuality", &s.waterQuality},
            {"salinity", &s.salinity},
            {"permiability", &s.permiability}};
}

// Tests for valid UTF-8 by a round trip. The single byte FF decodes to the replacement character,
// which encodes as the three bytes EF BF BD; that differs from the input, so the text is stored as
// {"base64": "/w=="}.
QJsonValue textValue(const std::string& text) {
    const QString decoded = QString::fromStdString(text);
    if (decoded.toStdString() == text)
        return decoded;
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    return QJsonObject{{QStringLiteral("base64"), QString::fromLatin1(bytes.toBase64())}};
}

[[noreturn]] void refuse(const std::string& why) {
    throw ArchiveError(std::string(kSurveyMetadataFile) + " " + why);
}

// Takes both forms textValue() writes. An empty string is accepted, while a missing key is neither
// string nor object and ends in refuse().
std::string readText(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        return value.toString().toStdString();
    if (value.isObject()) {
        const QJsonValue encoded = value.toObject().value(QStringLiteral("base64"));
        // Without the abort option, characters outside the base64 alphabet would be skipped and a
        // damaged text accepted.
        const auto decoded = QByteArray::fromBase64Encoding(
            encoded.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // isString() is needed as well: a value of another type turns into an empty string, which
        // decodes without error.
        if (encoded.isString() && decoded)
            return decoded.decoded.toStdString();
    }
    refuse(std::string("has no text \"") + key + "\"");
}

// toInteger() gives 0 for a number with a fraction, so the result is compared with the original:
// 1.5 becomes 0, which is not 1.5, and is refused, while 0 itself passes.
std::int64_t readNumber(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    bool whole = false;
    if (value.isDouble()) {
        const qint64 number = value.toInteger();
        whole = QJsonValue(number) == value;
        if (whole)
            return number;
    }
    refuse(std::string("has no whole number \"") + key + "\"");
}

} // namespace

QJsonObject gnssJson(const GnssFix& fix) {
    QJsonObject object;
    object[QStringLiteral("satellites")] = fix.satellites;
    // An unknown estimate is written as null, not left out, since readGnss() refuses a fix that
    // lacks the key.
    object[QStringLiteral("errorMetres")] =
        fix.errorMetres ? QJsonValue(*fix.errorMetres) : QJsonValue(QJsonValue::Null);
    object[QStringLiteral("fixTime")] = QString::fromStdString(fix.fixTime);
    object[QStringLiteral("mode")] = fix.mode;
    return object;
}

namespace {

GnssFix readGnss(const QJsonObject& object) {
    GnssFix fix;
    fix.satellites = static_cast<int>(readNumber(object, "satellites"));
    const QJsonValue error = object.value(QStringLiteral("errorMetres"));
    // Null leaves the estimate unset; a missing key is undefined, not null, and is refused like a
    // value of a wrong type.
    if (error.isDouble())
        fix.errorMetres = error.toDouble();
    else if (!error.isNull())
        refuse("has a GNSS fix without its error estimate");
    fix.fixTime = readText(object, "fixTime");
    fix.mode = static_cast<int>(readNumber(object, "mode"));
    return fix;
}

} // namespace

std::string surveyMetadata(const ArchivedSurvey& survey) {
    // A copy, because the tables hand out pointers through which the parser writes and so take a
    // survey that is not const.
    ArchivedSurvey s = survey;
    QJsonObject object;
    object[QStringLiteral("format")] = kFormat;
    for (const auto& [key, number] : numbers(s))
        object[QLatin1String(key)] = static_cast<qint64>(*number);
    for (const auto& [key, text] : texts(s))
        object[QLatin1String(key)] = textValue(*text);
    if (!s.uuid.empty())
        object[QStringLiteral("uuid")] = QString::fromStdString(s.uuid);
    // A text, since a 64-bit unsigned seed does not fit a JSON reader's number.
    object[QStringLiteral("seed")] =
        s.seed ? QJsonValue(QString::number(*s.seed)) : QJsonValue(QJsonValue::Null);
    // Absent for a typed position.
    if (s.gnss)
        object[QStringLiteral("gnss")] = gnssJson(*s.gnss);
    return QJsonDocument(object).toJson(QJsonDocument::Indented).toStdString();
}

ArchivedSurvey parseSurveyMetadata(const std::string& text) {
    QJsonParseError error;
    // The size is passed along so that a zero byte inside the text does not end it early.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
    if (error.error != QJsonParseError::NoError)
        refuse("is not JSON: " + error.errorString().toStdString());
    if (!document.isObject())
        refuse("holds no object");
    const QJsonObject object = document.object();
    // A missing format is undefined and equals no number, so it is refused here too.
    if (object.value(QStringLiteral("format")) != QJsonValue(kFormat))
        refuse("is of an unknown format");
    ArchivedSurvey s;
    for (const auto& [key, number] : numbers(s))
        *number = readNumber(object, key);
    for (const auto& [key, value] : texts(s))
        *value = readText(object, key);
    // Surveys archived before they had a UUID have none; the archive gives them one.
    if (const QJsonValue uuid = object.value(QStringLiteral("uuid")); !uuid.isUndefined()) {
        // A value that is not a string becomes an empty text and goes through the same check.
        s.uuid = uuid.toString().toStdString();
        if (!isSurveyUuid(s.uuid))
            refuse("has a uuid that is no UUID");
    }
    // Null means the survey has no seed; a missing key is refused.
    const QJsonValue seed = object.value(QStringLiteral("seed"));
    if (seed.isString()) {
        const std::string digits = seed.toString().toStdString();
        std::uint64_t number = 0;
        // The whole text must be digits within 64 bits: 18446744073709551615 is the highest seed
        // taken, one more is out of range, and "12x" stops before its end. A minus sign is not
        // accepted for an unsigned type.
        const auto [end, failed] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (digits.empty() || failed != std::errc() || end != digits.data() + digits.size())
            refuse("has a seed that is no whole number");
        s.seed = number;
    } else if (!seed.isNull()) {
        refuse("has no seed");
    }
    if (const QJsonValue gnss = object.value(QStringLiteral("gnss")); gnss.isObject())
        s.gnss = readGnss(gnss.toObject());
    else if (!gnss.isUndefined())
        refuse("has a GNSS fix that is no object");
    // readNumber() lets 0 and negative numbers through, but a survey's folder name can only stand
    // for a number from 1 up.
    if (s.id < 1)
        refuse("has no survey number");
    return s;
}

} // namespace ds
