#include <norvia/dp/Transactional.h>

#include <norvia/dp/TransactionalTable.h>

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace norvia::transactional {

QString logFileFor(const QString &path)
{
    return QFileInfo(path).absoluteFilePath() + QStringLiteral(".hlog");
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
