#include "ui/SurveyTableModel.h"

#include "core/NumberParse.h"
#include "ui/PlainToolTip.h"
#include "ui/SearchFolding.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace ds {
namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The range as the scan read it; an invalid value, which the proxy sorts after every valid one,
// for a text that is no whole number.
QVariant rangeKey(const std::string& typed) {
    const auto parsed = parseWholeNumber(typed);
    if (const auto* value = std::get_if<std::int64_t>(&parsed))
        return QVariant::fromValue<qlonglong>(*value);
    return {};
}

// A time as archived, read once for its sort key and its text. A time that does not read as one
// sorts after every other and is shown as it was archived.
struct ReadTime {
    QVariant key;  // the instant
    QString shown; // "16 Dec 2026 14:06" or as the operator's locale writes it
};

ReadTime readTime(const QString& time) {
    const QDateTime when = QDateTime::fromString(time, Qt::ISODate);
    if (!when.isValid())
        return {{}, time};
    return {QVariant::fromValue<qlonglong>(when.toMSecsSinceEpoch()),
            QLocale().toString(when, QLocale::ShortFormat)};
}

QString teamState(const SurveySummary& s) {
    if (!s.uploaded.empty())
        return QStringLiteral("uploaded ") + q(s.uploaded);
    if (s.uploadFailure.empty())
        return QStringLiteral("waiting");
    return QStringLiteral("waiting: ") + q(s.uploadFailure);
}

} // namespace

SurveyTableModel::SurveyTableModel(QObject* parent) : QAbstractTableModel(parent) {}

SurveyTableModel::Row SurveyTableModel::rowOf(const SurveySummary& s, qint64 number,
                                              const QString& laptop, const QString& uploaded) {
    Row row{number,
            q(s.uuid),
            {QString::number(number), q(s.time), q(s.customer), q(s.surveyor), q(s.place),
             q(s.depthRange), q(s.sensorRange), q(s.recipient), teamState(s), laptop, uploaded},
            {},
            q(s.time),
            uploaded,
            {}};
    const ReadTime made = readTime(row.isoTime);
    const ReadTime up = readTime(uploaded);
    row.texts[Date] = made.shown;
    row.texts[Uploaded] = up.shown;
    for (int column = 0; column < kColumns; ++column)
        row.sortKeys[static_cast<std::size_t>(column)] =
            row.texts[static_cast<std::size_t>(column)];
    row.sortKeys[Number] = QVariant::fromValue<qlonglong>(number);
    row.sortKeys[Date] = made.key;
    row.sortKeys[Uploaded] = up.key;
    row.sortKeys[DepthRange] = rangeKey(s.depthRange);
    row.sortKeys[SensorRange] = rangeKey(s.sensorRange);
    QStringList searched(row.texts.begin(), row.texts.end());
    searched.push_back(row.isoTime);
    row.search = foldForSearch(searched.join(QChar(0x1f)));
    return row;
}

void SurveyTableModel::setSurveys(const std::vector<SurveySummary>& surveys) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(surveys.size());
    for (const auto& s : surveys)
        rows_.push_back(rowOf(s, s.id, {}, {}));
    endResetModel();
}

void SurveyTableModel::setTeamSurveys(const std::vector<TeamSurvey>& surveys) {
    setRows(teamRows(surveys));
}

SurveyTableModel::Row SurveyTableModel::teamRow(const TeamSurvey& survey) {
    return rowOf(survey.summary, survey.number, q(survey.laptop), q(survey.uploaded));
}

SurveyTableModel::Rows SurveyTableModel::teamRows(const std::vector<TeamSurvey>& surveys) {
    Rows rows;
    rows.reserve(surveys.size());
    for (const auto& t : surveys)
        rows.push_back(teamRow(t));
    return rows;
}

void SurveyTableModel::setRows(Rows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int SurveyTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SurveyTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant SurveyTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns)
        return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return row.texts[static_cast<std::size_t>(index.column())];
    case Qt::UserRole:
        return row.sortKeys[static_cast<std::size_t>(index.column())];
    case Qt::ToolTipRole:
        // The whole text, also where the column elides it; a name is never read as markup.
        return plainToolTip(index.column() == Date ? row.isoTime
                            : index.column() == Uploaded
                                ? row.isoUploaded
                                : row.texts[static_cast<std::size_t>(index.column())]);
    case SearchRole:
        return row.search;
    case UuidRole:
        return row.uuid;
    default:
        return {};
    }
}

QVariant SurveyTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const kTitles[kColumns] = {
        "No.",          "Date",      "Customer",     "Surveyor", "Place",   "Depth Range",
        "Sensor Range", "Recipient", "Team archive", "Laptop",   "Uploaded"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromLatin1(kTitles[section]);
}

} // namespace ds
