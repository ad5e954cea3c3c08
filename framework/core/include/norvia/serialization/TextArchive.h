#pragma once
// The text archive, one element per line, each line indented by one tab per
// level:
//
//   name : value          a simple item (bool true/false, numbers in their
//                         shortest form, strings in double quotes)
//   name {                a nested item, its contents, and
//   }                     its closing line
//    value                a value without a name inside a nested item: one
//                         space and the value, whatever the level
//
// Versions are not written (a reader sees version 0). Lines may end in LF
// or CR LF. The archives set the stream's codec to UTF-8.

#include <norvia/serialization/Archive.h>

class QTextStream;

namespace norvia::serialization {

class TextOutputArchive : public OutputArchive
{
public:
    explicit TextOutputArchive(QTextStream &stream);
    ~TextOutputArchive() override;

    bool storesEnumsAsNumbers() const override { return false; }

protected:
    void openItem_impl(const ItemKey &key, ItemKind kind) override;
    void closeItem_impl() override;
    void saveVersion_impl(quint16 version) override;
    void saveBool_impl(bool value) override;
    void saveInt_impl(qint64 value) override;
    void saveUInt_impl(quint64 value) override;
    void saveDouble_impl(double value) override;
    void saveString_impl(const QString &value) override;
    void saveBytes_impl(const QByteArray &value) override;

private:
    void writeValue(const QString &text);
    void writeIndent(int level);

    struct Open
    {
        QString name;
        ItemKind kind;
        bool valueWritten;
    };
    QTextStream &m_stream;
    QVector<Open> m_open;
};

class TextInputArchive : public InputArchive
{
public:
    // Reads the rest of the stream.
    explicit TextInputArchive(QTextStream &stream);

    bool storesEnumsAsNumbers() const override { return false; }

protected:
    quint16 loadVersion_impl() override { return 0; }
};

} // namespace norvia::serialization
