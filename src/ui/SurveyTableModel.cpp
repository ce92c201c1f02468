#include "ui/SurveyTableModel.h"

namespace ds {
namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

SurveyTableModel::SurveyTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void SurveyTableModel::setSurveys(const std::vector<SurveySummary>& surveys) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(surveys.size());
    for (const auto& s : surveys)
        rows_.push_back({s.id,
                         {QString::number(s.id), q(s.time), q(s.customer), q(s.surveyor),
                          q(s.place), q(s.depthRange), q(s.sensorRange), q(s.recipient)}});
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
        if (index.column() == Number)
            return QVariant::fromValue<qlonglong>(row.id);
        return row.texts[static_cast<std::size_t>(index.column())];
    default:
        return {};
    }
}

QVariant SurveyTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const kTitles[kColumns] = {
        "No.", "Date", "Customer", "Surveyor", "Place", "Depth Range", "Sensor Range", "Recipient"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromLatin1(kTitles[section]);
}

} // namespace ds
