/*
 * Chooses the log file that holds a data object's unsaved edits, wraps read-write tables in a
 * TransactionalTable that writes to that log, and hands a request for recovery on to the wrapper.
 */
#include <norvia/dp/Transactional.h>

#include <norvia/dp/DataSource.h>
#include <norvia/dp/TransactionalTable.h>

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace norvia::transactional {

QString logFileFor(const QString &path, const QString &object)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    if (object.isEmpty())
        return file + QStringLiteral(".hlog");
    // The two-argument arg fills both places in one pass, so a "%2" within the path is not taken
    // for a placeholder.
    return QStringLiteral("%1.%2.hlog").arg(file, dp::DataObject::makeValidObjectName(object));
}

QString logFileFor(const QString &path, const dp::DataObject &object)
{
    const auto source = object.originalSource();
    const auto definition = object.definition();
    // Several objects in one source need a log each; with a single one the path is enough.
    if (!source || !definition || source->contents().size() <= 1)
        return logFileFor(path);
    return logFileFor(path, definition->displayName());
}

QString generateLogFileName(const QString &directory)
{
    const QDir dir(directory.isEmpty() ? QDir::tempPath() : directory);
    QString name;
    do {
        name = dir.absoluteFilePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".hlog"));
    } while (QFileInfo::exists(name));
    return name;
}

dp::DataObjectPtr wrapIfTable(const dp::DataObjectPtr &object, const QString &logFile)
{
    auto table = std::dynamic_pointer_cast<dp::EditableTable>(object);
    // An object that is already wrapped comes back as it is, or it would get a second history.
    if (!table || std::dynamic_pointer_cast<dp::TransactionalTable>(object) || table->accessMode() != dp::Access_ReadWrite)
        return object;
    return std::make_shared<dp::TransactionalTable>(table, logFile);
}

bool recoverHistory(const dp::DataObjectPtr &object)
{
    auto table = std::dynamic_pointer_cast<dp::TransactionalTable>(object);
    return table && table->recoverHistory();
}

} // namespace norvia::transactional
