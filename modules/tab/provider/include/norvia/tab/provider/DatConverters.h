#pragma once
// The TAB family's own forms of DAT values: binary dates, times, date-times
// and logicals, and decimal numbers as right-aligned text. Stateless; one
// instance each, shared by every thread.

#include <norvia/dbf/DbfFieldConverter.h>

namespace norvia {

// Bytes 0-1 year (signed), 2 month, 3 day; the default is 1900-01-01.
class DatDateConverter : public dbf::DbfDateConverter
{
public:
    static dbf::DbfFieldConverterPtr instance();
    QByteArray toByteArray(const QVariant &value, const dbf::DbfSchema &, const dbf::DbfFieldDescriptor &field) const override;
    QVariant toVariant(const QByteArray &bytes, const dbf::DbfSchema &, const dbf::DbfFieldDescriptor &) const override;
    QByteArray defaultBytes(int length) const override;
};

// Milliseconds since midnight, signed 32-bit; -1 is a null time.
class DatTimeConverter : public dbf::DbfFieldConverter
{
public:
    static dbf::DbfFieldConverterPtr instance();
    QByteArray toByteArray(const QVariant &value, const dbf::DbfSchema &, const dbf::DbfFieldDescriptor &field) const override;
    QVariant toVariant(const QByteArray &bytes, const dbf::DbfSchema &, const dbf::DbfFieldDescriptor &) const override;
    void convertVariant(QVariant &value) const override;
    QByteArray defaultBytes(int length) const override;
    bool decodesInPlace() const override { return true; }
};

// The date form, then the time form; a null date-time is eight zero bytes.
class DatDateTimeConverter : public dbf::DbfFieldConverter
{
public:
    static dbf::DbfFieldConverterPtr instance();
    QByteArray toByteArray(const QVariant &value, const dbf::DbfSchema &, const dbf::DbfFieldDescriptor &field) const override;
    QVariant toVariant(const QByteArray &bytes, const dbf::DbfSchema &, const dbf::DbfFieldDescriptor &) const override;
    void convertVariant(QVariant &value) const override;
    QByteArray defaultBytes(int length) const override;
    bool decodesInPlace() const override { return true; }
};

// One byte: 0 false, anything else true.
class DatBoolConverter : public dbf::DbfBoolConverter
{
public:
    static dbf::DbfFieldConverterPtr instance();
    QByteArray toByteArray(const QVariant &value, const dbf::DbfSchema &, const dbf::DbfFieldDescriptor &field) const override;
    QVariant toVariant(const QByteArray &bytes, const dbf::DbfSchema &, const dbf::DbfFieldDescriptor &) const override;
    QByteArray defaultBytes(int length) const override;
};

// Decimal text rounded to the field's decimals, right-aligned, never with an
// exponent. A number the field cannot hold gives text longer than the field,
// which dbf::checkRecordSizeOverflow reports; it is never cut.
class DbfDecimalConverter : public dbf::DbfFieldConverter
{
public:
    static dbf::DbfFieldConverterPtr instance();
    QByteArray toByteArray(const QVariant &value, const dbf::DbfSchema &, const dbf::DbfFieldDescriptor &field) const override;
    QVariant toVariant(const QByteArray &bytes, const dbf::DbfSchema &, const dbf::DbfFieldDescriptor &) const override;
    void convertVariant(QVariant &value) const override;
    QByteArray defaultBytes(int length) const override;
    bool decodesInPlace() const override { return true; }
};

// Numbers of a DBF file: 'N' text read as the field's own value type
// (int, short, qlonglong or double); blanks read as no value.
class DbfTextNumberConverter : public dbf::DbfNumericConverter
{
public:
    // One instance per value type.
    static dbf::DbfFieldConverterPtr instance(QMetaType::Type type);
    explicit DbfTextNumberConverter(QMetaType::Type type) : m_type(type) {}
    QVariant toVariant(const QByteArray &bytes, const dbf::DbfSchema &schema, const dbf::DbfFieldDescriptor &field) const override;

private:
    QMetaType::Type m_type;
};

} // namespace norvia
