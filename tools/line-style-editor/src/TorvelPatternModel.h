#pragma once
// The sub-patterns of a composite pen pattern as a two-column table: a
// sample and a visibility check box. Rows run in reverse list order, so the
// top row is the sub-pattern drawn last (on top): row r shows index n - 1 - r.
// Every change of the list's order and membership goes through this model.

#include <norvia/style/StrokePattern.h>

#include <QAbstractTableModel>

#include <memory>

namespace norvia {
class TorvelStrokePattern;
}

Q_DECLARE_METATYPE(norvia::StrokePattern *)

class TorvelPatternModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { StyleColumn = 0, VisibilityColumn = 1 };

    explicit TorvelPatternModel(QObject *parent = nullptr);

    // Not owned; null shows nothing.
    void setPattern(norvia::TorvelStrokePattern *pattern);
    norvia::TorvelStrokePattern *pattern() const { return m_pattern; }

    // The list index a row shows.
    int subPatternIndex(int row) const;
    // Null for a row outside the table.
    std::shared_ptr<norvia::StrokePattern> subPatternAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The check state of column 1 is the current part's enabled flag.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // A fresh sub-pattern as the top row.
    void appendNewSubPattern();
    // An independent copy of the row's sub-pattern as the top row.
    void copySubPattern(int row);
    // Edge rows stay where they are, and nothing is announced.
    void moveUp(int row);
    void moveDown(int row);
    void replaceSubPattern(int row, const std::shared_ptr<norvia::StrokePattern> &pattern);

private:
    void insertTopRow(const std::shared_ptr<norvia::StrokePattern> &pattern);

    norvia::TorvelStrokePattern *m_pattern = nullptr;
};
