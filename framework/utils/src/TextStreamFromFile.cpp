/*
 * A text stream over a file whose content takes effect only at commit().
 */
#include <norvia/utils/TextStreamFromFile.h>

namespace norvia::utils {

TextStreamFromFile::TextStreamFromFile(const QString &fileName, QIODevice::OpenMode mode) : m_file(fileName)
{
    if (m_file.open(mode | QIODevice::WriteOnly))
        setDevice(&m_file);
}

bool TextStreamFromFile::commit()
{
    if (!m_file.isOpen())
        return false;
    // The stream's own buffer must reach m_file before its status is checked; after
    // cancelWriting() the commit fails and the target stays as it was.
    flush();
    if (status() != QTextStream::Ok)
        m_file.cancelWriting();
    return m_file.commit();
}

} // namespace norvia::utils
