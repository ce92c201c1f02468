// The Surveys window's table: one row per listed survey, this laptop's or the team archive's,
// its texts turned into the toolkit's strings once when the listing is read rather than at every
// paint, sort and filter.
#pragma once

#include "archive/SurveySummary.h"
#include "team/TeamSurveys.h"

#include <QAbstractTableModel>
#include <QCollator>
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
        // A team survey's: the host name of the laptop that made it, and when the server took it.
        Laptop,
        Uploaded,
    };
    static constexpr int kColumns = 11;
    // The whole row's text for the filter, case and accents folded away.
    static constexpr int SearchRole = Qt::UserRole + 1;
    // The survey's UUID (any column).
    static constexpr int UuidRole = Qt::UserRole + 2;

    // One survey's row: its texts, sort keys and search text, made once.
    struct Row {
        qint64 id = 0;
        QString uuid;
        std::array<QString, kColumns> texts;
        std::array<QVariant, kColumns> sortKeys;
        QString isoTime;
        QString isoUploaded;
        QString search;
    };
    using Rows = std::vector<Row>;

    explicit SurveyTableModel(QObject* parent = nullptr);

    // Shows these surveys, in this order, in place of the ones shown before.
    void setSurveys(const std::vector<SurveySummary>& surveys);
    // A team archive's survey as a row, made on any thread: for a long listing, making the rows
    // is most of the work of showing it, which then need not hold the window. The number is the
    // server's, and the laptop and upload time have columns of their own.
    static Row teamRow(const TeamSurvey& survey);
    // Shows rows made before, in place of the ones shown.
    void setRows(Rows rows);

    // Sorts by the column's sort key (Qt::UserRole below): numbers as numbers, texts in the order
    // of the operator's language with the numbers inside them in their order (case only where
    // all else ties), a missing key after every other in ascending order; rows whose keys tie
    // keep their listing's order either way. The order holds for rows given later too. Sorting
    // here rather than in a proxy reads each key where it lies: a proxy asks for both keys of
    // every comparison through the model's interface, which for a long listing held the window.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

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
    // Shows the rows in the order sort() last chose, in the listing's order when none.
    void applySort();
    static Row rowOf(const SurveySummary& s, qint64 number, const QString& laptop,
                     const QString& uploaded);
    Rows rows_;                      // in the listing's order
    std::vector<std::size_t> shown_; // the row of rows_ shown at each place
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QCollator collator_;
};

} // namespace ds
