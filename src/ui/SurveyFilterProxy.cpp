#include "ui/SurveyFilterProxy.h"

#include "ui/SearchFolding.h"

namespace ds {

SurveyFilterProxy::SurveyFilterProxy(int searchRole, QObject* parent)
    : QSortFilterProxyModel(parent), searchRole_(searchRole) {
    // Numbers inside names ("Site 9", "Site 10") in their order, case only where all else ties.
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

void SurveyFilterProxy::setSearchText(const QString& text) {
    const QString folded = foldForSearch(text);
    if (folded == needle_)
        return;
    needle_ = folded;
    invalidateRowsFilter();
}

bool SurveyFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    // A key that is missing (a range that is no number) goes after every other.
    if (!a.isValid() || !b.isValid())
        return a.isValid() && !b.isValid();
    // Numbers, dates and ranges: compared here, as the base class would only after reading both
    // keys again.
    if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong)
        return a.toLongLong() < b.toLongLong();
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString) {
        const int order = collator_.compare(a.toString(), b.toString());
        if (order != 0)
            return order < 0;
        return a.toString() < b.toString();
    }
    return QSortFilterProxyModel::lessThan(left, right);
}

bool SurveyFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (needle_.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return index.data(searchRole_).toString().contains(needle_);
}

} // namespace ds
