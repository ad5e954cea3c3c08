#pragma once
// The structure of a dBase III table: its columns in record order and the
// code page of its texts.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>

class QTextCodec;

namespace dbf {

class DbfFieldConverter;
using DbfFieldConverterPtr = std::shared_ptr<const DbfFieldConverter>;

// One field of the header: name (at most 10 bytes in the file), type letter
// ('C', 'N', 'F', 'D', 'L', or 0 for raw bytes), width and decimals.
class DbfFieldDescriptor
{
public:
    static constexpr int MaxNameBytes = 10;

    DbfFieldDescriptor() = default;
    DbfFieldDescriptor(const QString &name, char type, int length, int decimals = 0);

    const QString &name() const { return m_name; }
    char type() const { return m_type; }
    quint8 length() const { return m_length; }
    quint8 decimals() const { return m_decimals; }

    // The name as stored: encoded, cut to MaxNameBytes without splitting a character.
    QByteArray encodedName(QTextCodec *codec) const;

    bool operator==(const DbfFieldDescriptor &other) const;

private:
    QString m_name;
    char m_type = 'C';
    quint8 m_length = 0;
    quint8 m_decimals = 0;
};

// A field with the converter that turns its bytes into values and back.
class DbfColumn
{
public:
    DbfColumn() = default;
    // The converter is the library's default for the type letter.
    explicit DbfColumn(const DbfFieldDescriptor &descriptor);
    DbfColumn(const DbfFieldDescriptor &descriptor, DbfFieldConverterPtr converter);

    const DbfFieldDescriptor &descriptor() const { return m_descriptor; }
    const DbfFieldConverterPtr &converter() const { return m_converter; }
    void setConverter(DbfFieldConverterPtr converter);

private:
    DbfFieldDescriptor m_descriptor;
    DbfFieldConverterPtr m_converter;
};

class DbfSchema
{
public:
    DbfSchema() = default;

    void append(const DbfColumn &column) { m_columns.append(column); }
    int count() const { return m_columns.size(); }
    const DbfColumn &column(int index) const { return m_columns.at(index); }
    DbfColumn &column(int index) { return m_columns[index]; }
    const QVector<DbfColumn> &columns() const { return m_columns; }
    // Index of the column of that name (case-insensitive, as dBase compares), or -1.
    int indexOf(const QString &name) const;

    // Null means the default code page, Windows-1251.
    QTextCodec *codec() const { return m_codec; }
    void setCodec(QTextCodec *codec) { m_codec = codec; }
    QTextCodec *textCodec() const;

    // Deletion byte plus every field.
    int recordLength() const;

private:
    QVector<DbfColumn> m_columns;
    QTextCodec *m_codec = nullptr;
};

} // namespace dbf
