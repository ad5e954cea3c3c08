/*
 * Recognises JSON definitions that describe a workspace and passes the absolute path of their
 * source to the main window logic. MainJsonOpener registers this driver and asks the same static
 * test again when it finalizes an opening.
 */
#include <norvia/app/JsonWorkspaceDriver.h>

#include <norvia/app/MainWindowImpl.h>

#include <norvia/utils/Paths.h>

#include <QFileInfo>

namespace norvia {

const char *const JsonWorkspaceDriver::Id = "MWS";

JsonWorkspaceDriver::JsonWorkspaceDriver(MainWindowImpl *impl) : dp::JsonDriver(nullptr), m_impl(impl) {}

// A non-empty openWith decides alone, so another driver's id refuses even a source ending in .mws.
// The suffix counts when openWith is empty.
bool JsonWorkspaceDriver::isWorkspaceDefinition(const dp::JsonDefinition &definition)
{
    const QString openWith = dp::JsonController::openWith(definition);
    if (!openWith.isEmpty())
        return openWith == QLatin1String(Id);
    const QString source = dp::JsonController::source(definition);
    return !source.isEmpty() && utils::hasSuffix(QFileInfo(source), QStringLiteral("mws"));
}

QString JsonWorkspaceDriver::providerId() const { return QString::fromLatin1(Id); }

QString JsonWorkspaceDriver::displayText() const { return QObject::tr("Рабочий набор"); }

bool JsonWorkspaceDriver::accepts(const dp::JsonDefinition &definition) const
{
    return m_impl && isWorkspaceDefinition(definition);
}

int JsonWorkspaceDriver::open(const dp::JsonDefinition &definition, const OpeningContext &)
{
    // Any result but 1 keeps MainJsonOpener from finalizing.
    if (!m_impl)
        return -2;
    m_impl->openWorkspace(QFileInfo(dp::JsonController::source(definition)).absoluteFilePath());
    return 1;
}

} // namespace norvia
