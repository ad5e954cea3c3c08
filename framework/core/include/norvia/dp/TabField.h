#pragma once
// Field types of TAB tables and one field line of a TAB header.

#include <QMetaType>
#include <QString>

namespace norvia::dp {

class SimpleAttributeDefinition;

// The numbers are stored in settings and passed between libraries; they never change.
enum class TabFieldType : quint8 {
    None = 0,
    Char = 1,
    Integer = 2,
    SmallInt = 3,
    Float = 4,
    Decimal = 5,
    Date = 6,
    Logical = 7,
    Time = 8,
    DateTime = 9,
    LargeInt = 10,
};

// The header keyword of a type ("Char", "Integer", "SmallInt", ...).
QString tabFieldTypeToString(TabFieldType type);
// The type of a header keyword in any letter case; None for an unknown word.
TabFieldType tabFieldTypeFromString(const QString &keyword, bool *ok = nullptr);
// The value type of a field: QString, int, short, double, QDecNumber, QDate,
// bool, QTime, QDateTime, qlonglong; QByteArray for None.
QMetaType::Type tabFieldTypeToMetaType(TabFieldType type);
// The field type that holds values of a type; Char for anything without a better one.
TabFieldType tabFieldTypeFromMetaType(int metaType);
// The width a type takes in a DAT record when the header gives none.
int tabFieldTypeDefaultLength(TabFieldType type);

class TabField
{
public:
    // Field lines may carry the index number of the field's attribute index.
    enum ToStringFlag { Plain = 0, WithIndex = 1 };

    TabField() = default;
    TabField(const QString &name, TabFieldType type, int length, int precision = 0, bool readOnly = false);
    // The field that stores an attribute: its name, the type that holds its
    // values, its length and precision (a type without parameters takes its
    // DAT width) and its read-only mark.
    static TabField fromAttribute(const SimpleAttributeDefinition &definition);

    const QString &name() const { return m_name; }
    TabFieldType type() const { return m_type; }
    int length() const { return m_length; }
    int precision() const { return m_precision; }
    bool readOnly() const { return m_readOnly; }
    // The number after "Index", 0 when the field has no index.
    int indexNumber() const { return m_index; }
    void setIndexNumber(int index) { m_index = index; }

    // "name Char (30)", "name Decimal (12, 2) ReadOnly": a field line without
    // its indent and closing semicolon.
    QString toString(int flags = Plain) const;

    bool operator==(const TabField &other) const;

private:
    QString m_name;
    TabFieldType m_type = TabFieldType::None;
    int m_length = 0;
    int m_precision = 0;
    bool m_readOnly = false;
    int m_index = 0;
};

} // namespace norvia::dp
