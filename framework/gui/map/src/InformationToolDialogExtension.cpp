/*
 * Wraps a single data object as a one-row list model, so that the object list can show its name
 * and build its detail page through the factory carried in the row. A small widget alongside
 * displays a point's coordinates and height.
 */
#include <norvia/gui/InformationToolDialogExtension.h>

#include <norvia/dp/DataObject.h>

#include <QFormLayout>
#include <QLabel>
#include <QLocale>

namespace norvia::gui {

namespace information {

DataItemModelAdapter::DataItemModelAdapter(std::shared_ptr<dp::DataObject> object, DataItem::WidgetFactory factory,
                                           QObject *parent)
    : QAbstractListModel(parent), m_object(std::move(object)), m_factory(std::move(factory))
{
}

int DataItemModelAdapter::rowCount(const QModelIndex &parent) const
{
    // The list is flat: the root has one row and that row has no children.
    return parent.isValid() ? 0 : 1;
}

QVariant DataItemModelAdapter::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() != 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return m_object ? m_object->name() : QString();
    case ItemRole:
        // The model factory is left empty, so opening the row yields just the widget page.
        return QVariant::fromValue(DataItem{{}, m_factory});
    case DataObjectRole:
        // Identifies the original object, not the wrapper held here; without an object the value
        // is invalid.
        return m_object ? QVariant(qint64(m_object->originalObject()->dataObjectId())) : QVariant();
    case RowRole:
        return 0;
    default:
        return QVariant();
    }
}

} // namespace information

zCoordDialog::zCoordDialog(const QPointF &point, double height, const QString &unitName, QWidget *parent)
    : QWidget(parent), m_height(new QLabel(this))
{
    auto *layout = new QFormLayout(this);
    const QLocale locale;
    layout->addRow(tr("X:"), new QLabel(locale.toString(point.x(), 'f', 6), this));
    layout->addRow(tr("Y:"), new QLabel(locale.toString(point.y(), 'f', 6), this));
    // Both strings go into one arg() call, so the unit name is inserted literally. In an English
    // locale a height of 12.5 with unit m reads 12.50 m.
    m_height->setText(QStringLiteral("%1 %2").arg(locale.toString(height, 'f', 2), unitName));
    layout->addRow(tr("Высота:"), m_height);
}

} // namespace norvia::gui
