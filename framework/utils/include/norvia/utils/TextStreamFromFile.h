#pragma once
// A text stream that writes a file whole or not at all: the text goes to a
// file beside the target, which replaces the target only on commit(). A
// stream destroyed without commit leaves the old file as it was.

#include <QSaveFile>
#include <QString>
#include <QTextStream>

namespace norvia::utils {

class TextStreamFromFile : public QTextStream
{
public:
    // Opens for writing (QIODevice::WriteOnly, with Text as asked); see isOpen().
    TextStreamFromFile(const QString &fileName, QIODevice::OpenMode mode);

    bool isOpen() const { return m_file.isOpen(); }
    // The target's path, as given.
    QString fileName() const { return m_file.fileName(); }
    // Flushes and puts the file in place; false when any write failed or the
    // rename did (errorString() tells why).
    bool commit();
    QString errorString() const { return m_file.errorString(); }

private:
    QSaveFile m_file;
};

} // namespace norvia::utils
