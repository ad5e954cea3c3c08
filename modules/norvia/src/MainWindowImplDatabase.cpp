// Database connections as data sources of the catalog, and their objects.

#include <norvia/app/MainWindowImpl.h>

#include <norvia/utils/Exceptions.h>

using namespace norvia;

void MainWindowImpl::openDatabaseConnect()
{
    throw err::NotImplementedOperation(QStringLiteral("MainWindowImpl::openDatabaseConnect"));
}

void MainWindowImpl::openDatabaseSql()
{
    throw err::NotImplementedOperation(QStringLiteral("MainWindowImpl::openDatabaseSql"));
}

void MainWindowImpl::closeDatabaseConnect()
{
    throw err::NotImplementedOperation(QStringLiteral("MainWindowImpl::closeDatabaseConnect"));
}

void MainWindowImpl::dataObjectReadyDb(const dp::DataObjectPtr &)
{
    throw err::NotImplementedOperation(QStringLiteral("MainWindowImpl::dataObjectReadyDb"));
}

void MainWindowImpl::closeDatabaseSource(const std::shared_ptr<dp::DataSource> &)
{
}
