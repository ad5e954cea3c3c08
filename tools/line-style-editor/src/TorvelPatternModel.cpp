/*
 * Maps table rows to list indices of a borrowed composite pattern and edits that list in place.
 * Reads go through subPatternAt(), which checks the range before subPatternIndex() mirrors the
 * row. Inserting, removing and moving are wrapped in the matching begin and end calls, so that
 * attached views keep their selection and indexes in step. Replacing a sub-pattern or ticking its
 * box leaves the rows where they are and only emits dataChanged().
 */
#include "TorvelPatternModel.h"

#include <norvia/style/TorvelStrokePattern.h>

#include <QSize>

TorvelPatternModel::TorvelPatternModel(QObject *parent) : QAbstractTableModel(parent)
{
    qRegisterMetaType<norvia::StrokePattern *>("norvia::StrokePattern *");
}

void TorvelPatternModel::setPattern(norvia::TorvelStrokePattern *pattern)
{
    // A full reset also serves a caller that passes the same pointer again after changing the list
    // directly.
    beginResetModel();
    m_pattern = pattern;
    endResetModel();
}

int TorvelPatternModel::subPatternIndex(int row) const
{
    // With three sub-patterns, row 0 gives index 2 and row 2 gives index 0. The row is not checked
    // here.
    return rowCount() - 1 - row;
}

std::shared_ptr<norvia::StrokePattern> TorvelPatternModel::subPatternAt(int row) const
{
    if (!m_pattern || row < 0 || row >= rowCount())
        return nullptr;
    return m_pattern->subPatterns().at(subPatternIndex(row));
}

int TorvelPatternModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    if (parent.isValid() || !m_pattern)
        return 0;
    return m_pattern->subPatterns().size();
}

int TorvelPatternModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

Qt::ItemFlags TorvelPatternModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsEnabled;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == VisibilityColumn)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QVariant TorvelPatternModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_pattern || role == Qt::DisplayRole)
        return QVariant();
    const auto sub = subPatternAt(index.row());
    if (!sub)
        return QVariant();
    if (index.column() == StyleColumn) {
        if (role == Qt::SizeHintRole)
            return QSize(200, 40);
        // The raw pointer is good only while the list keeps the sub-pattern alive, so a reader
        // should not store it.
        if (role == Qt::UserRole)
            return QVariant::fromValue(sub.get());
    } else if (index.column() == VisibilityColumn && role == Qt::CheckStateRole) {
        // A sub-pattern without a current part counts as hidden, and setData() refuses to change
        // it.
        const bool shown = sub->currentAttr() && sub->currentAttr()->enabled;
        return shown ? Qt::Checked : Qt::Unchecked;
    }
    return QVariant();
}

bool TorvelPatternModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole)
        return false;
    const auto sub = subPatternAt(index.row());
    if (!sub || !sub->currentAttr())
        return false;
    sub->currentAttr()->enabled = value.toInt() == Qt::Checked;
    // Both cells are announced, so that the sample is refreshed along with the box.
    emit dataChanged(this->index(index.row(), StyleColumn), this->index(index.row(), VisibilityColumn));
    return true;
}

QVariant TorvelPatternModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (section == StyleColumn)
            return tr("Стиль");
        if (section == VisibilityColumn)
            return tr("Видимость");
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TorvelPatternModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (!m_pattern || parent.isValid() || count < 1 || row < 0 || row + count > rowCount())
        return false;
    // Qt wants the last row itself, not the one after it.
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    // The rows are the list indices from `first` up.
    const int first = subPatternIndex(row + count - 1);
    // Each removal shifts the next victim down to `first`, so the index stays the same. With five
    // sub-patterns, removing rows 1 and 2 gives first = 5 - 1 - 2 = 2 and takes out list indices 2
    // and 3.
    for (int i = 0; i < count; ++i)
        m_pattern->removeSubPattern(first);
    endRemoveRows();
    return true;
}

// Row 0 is the end of the list, where addSubPattern() has to put the new entry. The callers make
// sure that there is a pattern.
void TorvelPatternModel::insertTopRow(const std::shared_ptr<norvia::StrokePattern> &pattern)
{
    beginInsertRows(QModelIndex(), 0, 0);
    m_pattern->addSubPattern(pattern);
    endInsertRows();
}

void TorvelPatternModel::appendNewSubPattern()
{
    if (m_pattern)
        insertTopRow(std::make_shared<norvia::StrokePattern>());
}

void TorvelPatternModel::copySubPattern(int row)
{
    if (const auto source = subPatternAt(row))
        insertTopRow(std::make_shared<norvia::StrokePattern>(*source));
}

void TorvelPatternModel::moveUp(int row)
{
    if (row < 1 || row >= rowCount())
        return;
    if (!beginMoveRows(QModelIndex(), row, row, QModelIndex(), row - 1))
        return;
    // Up in the table is towards the end of the list: with four sub-patterns, row 2 is index 1 and
    // moves to index 2, which row 1 shows.
    const int index = subPatternIndex(row);
    m_pattern->subPatterns().move(index, index + 1);
    endMoveRows();
}

void TorvelPatternModel::moveDown(int row)
{
    if (row < 0 || row >= rowCount() - 1)
        return;
    // Qt counts the target before the row is taken out, so one step down is row + 2. With row + 1
    // the row would stay in place and beginMoveRows() would return false.
    if (!beginMoveRows(QModelIndex(), row, row, QModelIndex(), row + 2))
        return;
    const int index = subPatternIndex(row);
    m_pattern->subPatterns().move(index, index - 1);
    endMoveRows();
}

void TorvelPatternModel::replaceSubPattern(int row, const std::shared_ptr<norvia::StrokePattern> &pattern)
{
    // subPatternAt() also returns null without a pattern, so this covers that case too.
    if (!pattern || !subPatternAt(row))
        return;
    m_pattern->subPatterns()[subPatternIndex(row)] = pattern;
    emit dataChanged(index(row, StyleColumn), index(row, StyleColumn));
}
