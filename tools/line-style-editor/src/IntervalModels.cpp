/*
 * Shows number lists as editable tables and keeps the lists themselves: an edited cell is checked
 * by readLength, stored in the vector and announced to the views. Both models share the check and
 * the cell flags in the unnamed namespace. Any change to a vector other than a cell edit sits
 * between a begin and an end call, because views keep track of rows through that pair. A dash row
 * without a gap holds NaN there, which data() turns into an empty cell.
 */
#include "IntervalModels.h"

namespace {

// The value must convert to a number of at least 0: "2.5" and 0 pass, "abc" and -1 fail. NaN fails
// as well, since it compares false with 0, so no cell edit can store NoGap.
bool readLength(const QVariant &value, double *length)
{
    bool ok = false;
    *length = value.toDouble(&ok);
    return ok && *length >= 0;
}

Qt::ItemFlags editableFlags(const QModelIndex &index)
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled : Qt::ItemIsEnabled;
}

} // namespace

int DashPatternModel::rowCount(const QModelIndex &) const
{
    return m_pairs.size();
}

int DashPatternModel::columnCount(const QModelIndex &) const
{
    return 2;
}

Qt::ItemFlags DashPatternModel::flags(const QModelIndex &index) const
{
    return editableFlags(index);
}

QVariant DashPatternModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const DashPair &pair = m_pairs.at(index.row());
    if (index.column() == 0)
        return pair.first;
    // Rows (4, 2) and (1, NoGap) show a 2 and a blank. The test is isnan because NaN is unequal
    // even to itself.
    return std::isnan(pair.second) ? QVariant() : QVariant(pair.second);
}

QVariant DashPatternModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (section == 0)
            return tr("Линия");
        if (section == 1)
            return tr("Пробел");
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool DashPatternModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    double length = 0;
    if (!index.isValid() || role != Qt::EditRole || !readLength(value, &length))
        return false;
    DashPair &pair = m_pairs[index.row()];
    (index.column() == 0 ? pair.first : pair.second) = length;
    emit dataChanged(index, index, {});
    return true;
}

void DashPatternModel::setDashPairs(const QVector<DashPair> &pairs)
{
    beginResetModel();
    m_pairs = pairs;
    endResetModel();
}

void DashPatternModel::appendDashPair(const DashPair &pair)
{
    // First and last new row are the same: with 3 rows the new one gets number 3.
    beginInsertRows(QModelIndex(), m_pairs.size(), m_pairs.size());
    m_pairs.append(pair);
    endInsertRows();
}

void DashPatternModel::removeDashPair(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    beginRemoveRows(QModelIndex(), index.row(), index.row());
    m_pairs.removeAt(index.row());
    endRemoveRows();
}

int IntervalModel::rowCount(const QModelIndex &) const
{
    return m_intervals.size();
}

int IntervalModel::columnCount(const QModelIndex &) const
{
    return 1;
}

Qt::ItemFlags IntervalModel::flags(const QModelIndex &index) const
{
    return editableFlags(index);
}

QVariant IntervalModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return m_intervals.at(index.row());
}

QVariant IntervalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return tr("Промежутки");
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool IntervalModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    double length = 0;
    if (!index.isValid() || role != Qt::EditRole || !readLength(value, &length))
        return false;
    m_intervals[index.row()] = length;
    emit dataChanged(index, index, {});
    return true;
}

void IntervalModel::appendIntervals(const QVector<double> &values)
{
    // The values are added and do not replace the list: {5} followed by {3, 2} gives {5, 3, 2}. A
    // reset needs no row range, unlike a row insertion, so an empty list of values works too.
    beginResetModel();
    m_intervals += values;
    endResetModel();
}

void IntervalModel::removeInterval(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    beginRemoveRows(QModelIndex(), index.row(), index.row());
    m_intervals.removeAt(index.row());
    endRemoveRows();
}
