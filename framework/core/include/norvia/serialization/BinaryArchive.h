#pragma once
// The compact binary archive: a tagged record stream behind a fixed header,
// ended by an end mark that the writer adds in finish() (or its destructor).
// The reader parses the whole archive on construction and refuses truncated
// or foreign bytes with an InputArchiveException. Both set their stream to
// big-endian.

#include <norvia/serialization/Archive.h>

class QDataStream;

namespace norvia::serialization {

class BinaryOutputArchive : public OutputArchive
{
public:
    explicit BinaryOutputArchive(QDataStream &stream);
    ~BinaryOutputArchive() override;

    // Writes the end mark; later writes are errors. Called by the destructor
    // when not called before.
    void finish();

    bool storesEnumsAsNumbers() const override { return true; }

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
    void writeTag(quint8 tag);
    void writeBlob(const QByteArray &bytes);

    QDataStream &m_stream;
    bool m_finished = false;
};

class BinaryInputArchive : public InputArchive
{
public:
    // Reads one archive from the stream's current position up to its end mark.
    explicit BinaryInputArchive(QDataStream &stream);

    bool storesEnumsAsNumbers() const override { return true; }
};

} // namespace norvia::serialization
