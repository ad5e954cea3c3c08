#pragma once
// A marker's shape as a table: one row per path element (kind, x, y), in
// path order. Only move-to (0) and line-to (1) are offered.

#include <QAbstractTableModel>
#include <QItemDelegate>
#include <QList>
#include <QPainterPath>

// "Сдвиг" for 0, "Линия" for 1, "Unexpected" otherwise.
QString pathElementTypeName(int type);

class PainterPathModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit PainterPathModel(QObject *parent = nullptr);
    PainterPathModel(const QPainterPath &path, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A value that does not convert stores 0, is announced, and answers false.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    void appendElement(int type, double x, double y);
    void moveUp(int row);
    void moveDown(int row);
    void setPath(const QPainterPath &path);
    // Kind 0 a move-to, any other a line-to; the fill rule is Qt's default.
    QPainterPath path() const;

private:
    QList<QPainterPath::Element> m_elements;
};

class PathElementTypeDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
