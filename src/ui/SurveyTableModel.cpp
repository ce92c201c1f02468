#include "ui/SurveyTableModel.h"

#include "core/NumberParse.h"
#include "ui/PlainToolTip.h"
#include "ui/SearchFolding.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <numeric>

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

// An upload time wins over a failure text, so a survey that has both reads as uploaded.
QString teamState(const SurveySummary& s) {
    if (!s.uploaded.empty())
        return QStringLiteral("uploaded ") + q(s.uploaded);
    if (s.uploadFailure.empty())
        return QStringLiteral("waiting");
    return QStringLiteral("waiting: ") + q(s.uploadFailure);
}

// A row's sort key, read out of its QVariant once before a sort: the sort compares each key
// about twenty times.
struct SortKey {
    enum Kind { Number, Text, Missing } kind = Missing;
    qlonglong number = 0;
    const QString* text = nullptr;
};

SortKey sortKeyOf(const QVariant& key) {
    if (key.typeId() == QMetaType::LongLong)
        return {SortKey::Number, *static_cast<const qlonglong*>(key.constData()), nullptr};
    if (key.typeId() == QMetaType::QString)
        return {SortKey::Text, 0, static_cast<const QString*>(key.constData())};
    return {};
}

// -1, 0 or 1 as key a sorts before, with or after key b in ascending order.
int keyOrder(const SortKey& a, const SortKey& b, const QCollator& collator) {
    // A key that is missing (a range that is no number) goes after every other.
    if (a.kind == SortKey::Missing || b.kind == SortKey::Missing)
        return a.kind == b.kind ? 0 : a.kind != SortKey::Missing ? -1 : 1;
    // A column holds keys of one kind; should two ever meet, numbers go first.
    if (a.kind != b.kind)
        return a.kind == SortKey::Number ? -1 : 1;
    if (a.kind == SortKey::Number)
        return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    const int order = collator.compare(*a.text, *b.text);
    if (order != 0)
        return order < 0 ? -1 : 1;
    const int exact = a.text->compare(*b.text);
    return exact < 0 ? -1 : exact > 0 ? 1 : 0;
}

} // namespace

SurveyTableModel::SurveyTableModel(QObject* parent) : QAbstractTableModel(parent) {
    // Numbers inside names ("Site 9", "Site 10") in their order, case only where all else ties.
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

void SurveyTableModel::applySort() {
    shown_.resize(rows_.size());
    std::iota(shown_.begin(), shown_.end(), std::size_t{0});
    if (sortColumn_ < 0 || sortColumn_ >= kColumns)
        return;
    const auto column = static_cast<std::size_t>(sortColumn_);
    const bool ascending = sortOrder_ == Qt::AscendingOrder;
    // Only the places are sorted: a row is a few dozen strings, and moving 100,000 of them costs
    // more than sorting.
    std::vector<SortKey> keys;
    keys.reserve(rows_.size());
    for (const Row& row : rows_)
        keys.push_back(sortKeyOf(row.sortKeys[column]));
    std::sort(shown_.begin(), shown_.end(), [&](std::size_t i, std::size_t j) {
        const int order = keyOrder(keys[i], keys[j], collator_);
        if (order != 0)
            return ascending ? order < 0 : order > 0;
        return i < j;
    });
}

void SurveyTableModel::sort(int column, Qt::SortOrder order) {
    sortColumn_ = column;
    sortOrder_ = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes (the selection's) follow their survey to its new row.
    const QModelIndexList held = persistentIndexList();
    std::vector<std::size_t> listedAt;
    listedAt.reserve(static_cast<std::size_t>(held.size()));
    for (const QModelIndex& index : held)
        listedAt.push_back(shown_[static_cast<std::size_t>(index.row())]);
    applySort();
    std::vector<int> rowOfListed(rows_.size());
    for (std::size_t row = 0; row < shown_.size(); ++row)
        rowOfListed[shown_[row]] = static_cast<int>(row);
    QModelIndexList moved;
    moved.reserve(held.size());
    for (qsizetype i = 0; i < held.size(); ++i)
        moved.push_back(
            index(rowOfListed[listedAt[static_cast<std::size_t>(i)]], held[i].column()));
    changePersistentIndexList(held, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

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
    Rows rows;
    rows.reserve(surveys.size());
    for (const auto& s : surveys)
        rows.push_back(rowOf(s, s.id, {}, {}));
    setRows(std::move(rows));
}

SurveyTableModel::Row SurveyTableModel::teamRow(const TeamSurvey& survey) {
    return rowOf(survey.summary, survey.number, q(survey.laptop), q(survey.uploaded));
}

void SurveyTableModel::setRows(Rows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    applySort();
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
    const Row& row = rows_[shown_[static_cast<std::size_t>(index.row())]];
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
