// Filtering of the Surveys window's rows: a filter that matches whatever the case and accents.
// Sorting is the model's own (SurveyTableModel::sort), which this hands on.
#pragma once

#include <QSortFilterProxyModel>

namespace ds {

class SurveyFilterProxy final : public QSortFilterProxyModel {
public:
    // The model's role that holds a row's searchable text, already folded.
    explicit SurveyFilterProxy(int searchRole, QObject* parent = nullptr);

    // Keeps the rows whose text holds this one, case and accents aside.
    void setSearchText(const QString& text);

    // Sorts the model; the rows that pass the filter then keep its order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int searchRole_;
    QString needle_;
};

} // namespace ds
