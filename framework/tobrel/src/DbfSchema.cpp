/*
 * Describes the layout of a DBF record. A column pairs a field descriptor with the converter for
 * its values, and falls back to the default converter of its type letter when given none. The
 * schema looks columns up by name, supplies the text codec and adds up the record length.
 */
#include <norvia/dbf/DbfFieldConverter.h>
#include <norvia/dbf/DbfSchema.h>

#include <QTextCodec>

namespace dbf {

// Both sizes are stored in one byte and clamped to it: 300 becomes 255, -1 becomes 0.
DbfFieldDescriptor::DbfFieldDescriptor(const QString &name, char type, int length, int decimals)
    : m_name(name), m_type(type), m_length(quint8(qBound(0, length, 255))), m_decimals(quint8(qBound(0, decimals, 255)))
{
}

QByteArray DbfFieldDescriptor::encodedName(QTextCodec *codec) const
{
    // Shortens the text and encodes it again, since cutting the bytes could split a multi-byte
    // character.
    for (int chars = m_name.size(); chars > 0; --chars) {
        const QByteArray bytes = codec->fromUnicode(m_name.left(chars));
        if (bytes.size() <= MaxNameBytes)
            return bytes;
    }
    return QByteArray();
}

bool DbfFieldDescriptor::operator==(const DbfFieldDescriptor &other) const
{
    return m_name == other.m_name && m_type == other.m_type && m_length == other.m_length
           && m_decimals == other.m_decimals;
}

DbfColumn::DbfColumn(const DbfFieldDescriptor &descriptor)
    : m_descriptor(descriptor), m_converter(defaultConverter(descriptor.type()))
{
}

DbfColumn::DbfColumn(const DbfFieldDescriptor &descriptor, DbfFieldConverterPtr converter)
    : m_descriptor(descriptor), m_converter(converter ? std::move(converter) : defaultConverter(descriptor.type()))
{
}

void DbfColumn::setConverter(DbfFieldConverterPtr converter)
{
    m_converter = converter ? std::move(converter) : defaultConverter(m_descriptor.type());
}

int DbfSchema::indexOf(const QString &name) const
{
    // Of names that differ only in case, the first column wins.
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].descriptor().name().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QTextCodec *DbfSchema::textCodec() const
{
    static QTextCodec *const fallback = QTextCodec::codecForName("Windows-1251");
    return m_codec ? m_codec : fallback;
}

int DbfSchema::recordLength() const
{
    // The deletion flag takes one byte before the fields: columns of 10 and 5 bytes make 16.
    int length = 1;
    for (const auto &column : m_columns)
        length += column.descriptor().length();
    return length;
}

} // namespace dbf
