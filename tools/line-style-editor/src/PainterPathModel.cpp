/*
 * Unpacks a painter path into a list of elements, one per row with type, X and Y, and packs the
 * list into a path again. Edits, removals and moves work on the list alone, so the caller has to
 * take the result from path(). The delegate edits the type with a combo box, reading and writing
 * it as a number under the edit role, while the name is only for display.
 */
#include "PainterPathModel.h"

#include <QComboBox>
#include <QCoreApplication>

QString pathElementTypeName(int type)
{
    switch (type) {
    case QPainterPath::MoveToElement: return QObject::tr("Сдвиг");
    case QPainterPath::LineToElement: return QObject::tr("Линия");
    default: return QStringLiteral("Unexpected");
    }
}

PainterPathModel::PainterPathModel(QObject *parent) : QAbstractTableModel(parent) {}

PainterPathModel::PainterPathModel(const QPainterPath &path, QObject *parent) : QAbstractTableModel(parent)
{
    for (int i = 0; i < path.elementCount(); ++i)
        m_elements.append(path.elementAt(i));
}

int PainterPathModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children, so the table stays flat.
    return parent.isValid() ? 0 : m_elements.size();
}

int PainterPathModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

Qt::ItemFlags PainterPathModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled : Qt::ItemIsEnabled;
}

QVariant PainterPathModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const QPainterPath::Element &element = m_elements.at(index.row());
    switch (index.column()) {
    case 0: return role == Qt::EditRole ? QVariant(int(element.type)) : QVariant(pathElementTypeName(element.type));
    case 1: return element.x;
    case 2: return element.y;
    default: return QVariant();
    }
}

QVariant PainterPathModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case 0: return tr("Тип");
    case 1: return QStringLiteral("X");
    case 2: return QStringLiteral("Y");
    default: return QVariant();
    }
}

bool PainterPathModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() > 2)
        return false;
    QPainterPath::Element &element = m_elements[index.row()];
    bool ok = false;
    switch (index.column()) {
    case 0: element.type = QPainterPath::ElementType(value.toInt(&ok)); break;
    case 1: element.x = value.toDouble(&ok); break;
    case 2: element.y = value.toDouble(&ok); break;
    }
    emit dataChanged(index, index, {});
    return ok;
}

bool PainterPathModel::removeRows(int row, int count, const QModelIndex &)
{
    // The range is removed whole or not at all: with 5 rows, row 3 and count 2 fit, while count 3
    // is refused because 3 + 3 is more than 5.
    if (count < 1 || row < 0 || row + count > m_elements.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    // The row number stays the same, because the rows behind slide up after each removal.
    for (int i = 0; i < count; ++i)
        m_elements.removeAt(row);
    endRemoveRows();
    return true;
}

void PainterPathModel::appendElement(int type, double x, double y)
{
    beginInsertRows(QModelIndex(), m_elements.size(), m_elements.size());
    QPainterPath::Element element;
    element.type = QPainterPath::ElementType(type);
    element.x = x;
    element.y = y;
    m_elements.append(element);
    endInsertRows();
}

void PainterPathModel::moveUp(int row)
{
    if (row < 1 || row >= m_elements.size())
        return;
    // Moving row 2 up puts it before row 1, so the target is row - 1 here and in the list alike.
    if (!beginMoveRows(QModelIndex(), row, row, QModelIndex(), row - 1))
        return;
    m_elements.move(row, row - 1);
    endMoveRows();
}

void PainterPathModel::moveDown(int row)
{
    if (row < 0 || row >= m_elements.size() - 1)
        return;
    // The target is the row to insert before, counted while the moved row is still in place: row 1
    // goes before row 3, hence row + 2, while the list's move takes the final position 2. With row
    // + 1 beginMoveRows would return false, as nothing would move.
    if (!beginMoveRows(QModelIndex(), row, row, QModelIndex(), row + 2))
        return;
    m_elements.move(row, row + 1);
    endMoveRows();
}

void PainterPathModel::setPath(const QPainterPath &path)
{
    beginResetModel();
    m_elements.clear();
    for (int i = 0; i < path.elementCount(); ++i)
        m_elements.append(path.elementAt(i));
    endResetModel();
}

// A painter path begins at (0, 0) by itself, so a list whose first row is a line to (5, 5) gives a
// path of two elements: a move to (0, 0) and that line.
QPainterPath PainterPathModel::path() const
{
    QPainterPath result;
    for (const QPainterPath::Element &element : m_elements) {
        if (element.type == QPainterPath::MoveToElement)
            result.moveTo(element.x, element.y);
        else
            result.lineTo(element.x, element.y);
    }
    return result;
}

QWidget *PathElementTypeDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *combo = new QComboBox(parent);
    // The number goes along as item data, so the translated text plays no part in finding or
    // storing the type.
    combo->addItem(QIcon(), pathElementTypeName(QPainterPath::MoveToElement), int(QPainterPath::MoveToElement));
    combo->addItem(QIcon(), pathElementTypeName(QPainterPath::LineToElement), int(QPainterPath::LineToElement));
    return combo;
}

void PathElementTypeDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The cast relies on createEditor making nothing but combo boxes.
    auto *combo = static_cast<QComboBox *>(editor);
    // A type that is not among the items gives -1, which leaves the box without a selection.
    combo->setCurrentIndex(combo->findData(index.model()->data(index, Qt::EditRole)));
}

void PathElementTypeDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *combo = static_cast<QComboBox *>(editor);
    model->setData(index, combo->currentData(), Qt::EditRole);
}

void PathElementTypeDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                   const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}
