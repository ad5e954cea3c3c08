#pragma once
// The number lists of a stroke pattern as tables: the dash pattern of a
// main line as (dash, gap) rows, the intervals of a continuous marker one
// per row. Cells take numbers that are not negative.

#include <QAbstractTableModel>
#include <QPair>
#include <QVector>

#include <cmath>
#include <limits>

class DashPatternModel : public QAbstractTableModel
{
public:
    // The gap of a row that has none yet: the odd last value of a pattern.
    static constexpr double NoGap = std::numeric_limits<double>::quiet_NaN();
    using DashPair = QPair<double, double>;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // An empty gap shows as an empty cell.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    void setDashPairs(const QVector<DashPair> &pairs);
    void appendDashPair(const DashPair &pair);
    void removeDashPair(const QModelIndex &index);
    const QVector<DashPair> &dashPairs() const { return m_pairs; }

private:
    QVector<DashPair> m_pairs;
};

class IntervalModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    void appendIntervals(const QVector<double> &values);
    void removeInterval(const QModelIndex &index);
    const QVector<double> &intervals() const { return m_intervals; }

private:
    QVector<double> m_intervals;
};
