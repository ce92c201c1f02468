// Sorting and filtering of the Surveys window's rows: numbers as numbers, names in the order of
// the operator's language, and a filter that matches whatever the case and accents.
#pragma once

#include <QCollator>
#include <QSortFilterProxyModel>

namespace ds {

class SurveyFilterProxy final : public QSortFilterProxyModel {
public:
    // The model's role that holds a row's searchable text, already folded.
    explicit SurveyFilterProxy(int searchRole, QObject* parent = nullptr);

    // Keeps the rows whose text holds this one, case and accents aside.
    void setSearchText(const QString& text);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int searchRole_;
    QString needle_;
    QCollator collator_;
};

} // namespace ds
