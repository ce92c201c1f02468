// The Surveys window's table: one row per listed survey, its texts turned into the toolkit's
// strings once when the listing is read rather than at every paint, sort and filter.
#pragma once

#include "archive/SurveySummary.h"

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <array>
#include <vector>

namespace ds {

class SurveyTableModel final : public QAbstractTableModel {
public:
    enum Column {
        Number,
        Date,
        Customer,
        Surveyor,
        Place,
        DepthRange,
        SensorRange,
        Recipient,
        // "uploaded <time>", "waiting", or "waiting: <why the last upload failed>".
        TeamArchive,
    };
    static constexpr int kColumns = 9;
    // The whole row's text for the filter, case and accents folded away.
    static constexpr int SearchRole = Qt::UserRole + 1;

    explicit SurveyTableModel(QObject* parent = nullptr);

    // Shows these surveys, in this order, in place of the ones shown before.
    void setSurveys(const std::vector<SurveySummary>& surveys);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // Display: the text of the cell. Qt::UserRole, the sort key: the survey number and the
    // ranges as whole numbers (a range that is no number sorts after every number), the date as
    // its instant (two offsets from UTC then still sort in time order), every other column as
    // its text. The date is shown in the operator's locale; the tooltip of every cell holds the
    // text as archived, the date's in ISO form.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Row {
        qint64 id = 0;
        std::array<QString, kColumns> texts;
        std::array<QVariant, kColumns> sortKeys;
        QString isoTime;
        QString search;
    };
    std::vector<Row> rows_;
};

} // namespace ds
