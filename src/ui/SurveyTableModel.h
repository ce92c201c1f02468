// The Surveys window's table: one row per listed survey, this laptop's or the team archive's,
// its texts turned into the toolkit's strings once when the listing is read rather than at every
// paint, sort and filter.
#pragma once

#include "archive/SurveySummary.h"
#include "team/TeamSurveys.h"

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
    // Shows the team archive's surveys: the number is the server's, and the laptop and upload
    // time have columns of their own.
    void setTeamSurveys(const std::vector<TeamSurvey>& surveys);

    // The team archive's surveys as rows, made on any thread: for a long listing, making them is
    // most of the work of showing it, which then need not hold the window.
    static Rows teamRows(const std::vector<TeamSurvey>& surveys);
    static Row teamRow(const TeamSurvey& survey);
    // Shows rows made before, in place of the ones shown.
    void setRows(Rows rows);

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
    static Row rowOf(const SurveySummary& s, qint64 number, const QString& laptop,
                     const QString& uploaded);
    Rows rows_;
};

} // namespace ds
