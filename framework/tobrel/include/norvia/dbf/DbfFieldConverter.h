#pragma once
// Field converters: the bytes of one field and the QVariant they stand for.
// Converters are stateless; each kind exists once per process (`instance()`).

#include <norvia/dbf/DbfSchema.h>

#include <QVariant>

namespace dbf {

class DbfFieldConverter
{
public:
    virtual ~DbfFieldConverter() = default;

    // The stored bytes of a value. The table fills shorter results with the
    // tail of defaultBytes;
    // longer ones do not fit the field (see checkRecordSizeOverflow).
    virtual QByteArray toByteArray(const QVariant &value, const DbfSchema &schema,
                                   const DbfFieldDescriptor &field) const = 0;
    virtual QVariant toVariant(const QByteArray &bytes, const DbfSchema &schema,
                               const DbfFieldDescriptor &field) const = 0;
    // Converts a value in place to the value type of the field.
    virtual void convertVariant(QVariant &value) const = 0;
    // The bytes of a field that is given no value.
    virtual QByteArray defaultBytes(int length) const;
    // True when toVariant keeps nothing of the bytes it is given: the table
    // then hands it a view into its record buffer instead of a copy.
    virtual bool decodesInPlace() const { return false; }
    // Decodes `length` bytes into `value` as toVariant would, reusing the
    // storage of what `value` holds when nobody shares it. False when the
    // converter has no such road: the table then calls toVariant.
    virtual bool decodeInto(const char *bytes, int length, const DbfSchema &schema,
                            const DbfFieldDescriptor &field, QVariant &value) const;
};

// Raw bytes, unchanged.
class DbfByteArrayConverter : public DbfFieldConverter
{
public:
    static DbfFieldConverterPtr instance();
    QByteArray toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &) const override;
    QVariant toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const override;
    void convertVariant(QVariant &value) const override;
    QByteArray defaultBytes(int length) const override;
};

// Text in the schema's code page, padded with NULs; trailing blanks and
// NULs read as no part of the text.
class DbfStringConverter : public DbfFieldConverter
{
public:
    static DbfFieldConverterPtr instance();
    QByteArray toByteArray(const QVariant &value, const DbfSchema &schema, const DbfFieldDescriptor &) const override;
    QVariant toVariant(const QByteArray &bytes, const DbfSchema &schema, const DbfFieldDescriptor &) const override;
    void convertVariant(QVariant &value) const override;
    QByteArray defaultBytes(int length) const override;
    bool decodesInPlace() const override { return true; }
    bool decodeInto(const char *bytes, int length, const DbfSchema &schema, const DbfFieldDescriptor &,
                    QVariant &value) const override;
};

// Binary numbers: a field given no value holds zero bytes (blanks would read
// as a large number, 0x20202020 for an integer).
class DbfBinaryConverter : public DbfFieldConverter
{
public:
    QByteArray defaultBytes(int length) const override;
    bool decodesInPlace() const override { return true; }
};

// Little-endian binary integers of 4, 2 and 8 bytes and an 8-byte IEEE double.
class DbfIntConverter : public DbfBinaryConverter
{
public:
    static DbfFieldConverterPtr instance();
    QByteArray toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &field) const override;
    QVariant toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const override;
    void convertVariant(QVariant &value) const override;
    bool decodeInto(const char *bytes, int length, const DbfSchema &, const DbfFieldDescriptor &,
                    QVariant &value) const override;
};

class DbfSmallIntConverter : public DbfBinaryConverter
{
public:
    static DbfFieldConverterPtr instance();
    QByteArray toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &field) const override;
    QVariant toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const override;
    void convertVariant(QVariant &value) const override;
    bool decodeInto(const char *bytes, int length, const DbfSchema &, const DbfFieldDescriptor &,
                    QVariant &value) const override;
};

class DbfLargeIntConverter : public DbfBinaryConverter
{
public:
    static DbfFieldConverterPtr instance();
    QByteArray toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &field) const override;
    QVariant toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const override;
    void convertVariant(QVariant &value) const override;
    bool decodeInto(const char *bytes, int length, const DbfSchema &, const DbfFieldDescriptor &,
                    QVariant &value) const override;
};

class DbfBinaryDoubleConverter : public DbfBinaryConverter
{
public:
    static DbfFieldConverterPtr instance();
    QByteArray toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &field) const override;
    QVariant toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const override;
    void convertVariant(QVariant &value) const override;
    bool decodeInto(const char *bytes, int length, const DbfSchema &, const DbfFieldDescriptor &,
                    QVariant &value) const override;
};

// 'N' and 'F' fields: right-aligned number text, read as an exact QDecNumber.
class DbfNumericConverter : public DbfFieldConverter
{
public:
    static DbfFieldConverterPtr instance();
    QByteArray toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &field) const override;
    QVariant toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const override;
    void convertVariant(QVariant &value) const override;
    bool decodesInPlace() const override { return true; }
};

// 'D' fields: "YYYYMMDD"; blanks read as a null date.
class DbfDateConverter : public DbfFieldConverter
{
public:
    static DbfFieldConverterPtr instance();
    QByteArray toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &) const override;
    QVariant toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const override;
    void convertVariant(QVariant &value) const override;
    bool decodesInPlace() const override { return true; }
};

// 'L' fields: 'T'/'Y' true, 'F'/'N' false, '?' or blank unknown (null).
class DbfBoolConverter : public DbfFieldConverter
{
public:
    static DbfFieldConverterPtr instance();
    QByteArray toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &) const override;
    QVariant toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const override;
    void convertVariant(QVariant &value) const override;
    bool decodesInPlace() const override { return true; }
};

// The library's converter for a type letter.
DbfFieldConverterPtr defaultConverter(char type);

} // namespace dbf
