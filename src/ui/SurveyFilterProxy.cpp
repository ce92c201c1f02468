/*
 * Passes on the rows whose folded search text contains the folded filter text, and hands sorting
 * to the source model.
 */
#include "ui/SurveyFilterProxy.h"

#include "ui/SearchFolding.h"

namespace ds {

SurveyFilterProxy::SurveyFilterProxy(int searchRole, QObject* parent)
    : QSortFilterProxyModel(parent), searchRole_(searchRole) {}

void SurveyFilterProxy::setSearchText(const QString& text) {
    const QString folded = foldForSearch(text);
    // Typing that differs only in case or accents folds to the same text and costs no new pass
    // over the rows.
    if (folded == needle_)
        return;
    needle_ = folded;
    invalidateRowsFilter();
}

void SurveyFilterProxy::sort(int column, Qt::SortOrder order) {
    // The proxy's own sort column stays -1, so it keeps the model's order.
    if (sourceModel())
        sourceModel()->sort(column, order);
}

bool SurveyFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (needle_.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return index.data(searchRole_).toString().contains(needle_);
}

} // namespace ds
