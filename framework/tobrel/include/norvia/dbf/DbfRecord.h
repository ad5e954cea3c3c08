#pragma once

#include <QVariant>
#include <QVector>

namespace dbf {

// One record: its values in field order and its deletion mark. The row is
// the record's number in the table, -1 for a record not yet stored.
class DbfRecord
{
public:
    DbfRecord() = default;
    DbfRecord(int row, QVector<QVariant> values, bool deleted = false)
        : m_row(row), m_values(std::move(values)), m_deleted(deleted)
    {
    }

    int row() const { return m_row; }
    void setRow(int row) { m_row = row; }
    bool isDeleted() const { return m_deleted; }
    void setDeleted(bool deleted) { m_deleted = deleted; }

    int count() const { return m_values.size(); }
    const QVariant &value(int index) const { return m_values.at(index); }
    void setValue(int index, const QVariant &value) { m_values[index] = value; }
    QVector<QVariant> &values() { return m_values; }
    const QVector<QVariant> &values() const { return m_values; }

private:
    int m_row = -1;
    QVector<QVariant> m_values;
    bool m_deleted = false;
};

} // namespace dbf
