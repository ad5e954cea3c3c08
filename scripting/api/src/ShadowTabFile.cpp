/*
 * Writes a TAB file for a data object and proposes a name for one. Both methods raise an error for
 * a null object but only report failure when a core service is absent: generateTab answers false,
 * and suggestTabName, for an object with no file, an empty string.
 */
#include <norvia/python/core/dp/ShadowTabFile.h>

#include <norvia/Core.h>
#include <norvia/DefaultSettingsList.h>
#include <norvia/Logger.h>
#include <norvia/TypedSettings.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/TabFileExtension.h>
#include <norvia/python/CallWithTrace.h>
#include <norvia/utils/Paths.h>

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace norvia::python::core::dp {

bool ShadowTabFile::generateTab(const std::shared_ptr<norvia::dp::DataObject> &object, const QFileInfo &file) const
{
    if (!object)
        throw std::runtime_error("No data object");
    norvia::dp::TabFileExtensionManager *manager = m_core ? m_core->tabExtensionManager() : nullptr;
    if (!manager)
        return false;
    // The export runs inside callWithTrace. Only result code 1 counts as success; another code is
    // logged and gives false.
    return callWithTrace([&] {
        const int result = manager->exportToTabFile(object.get(), file, nullptr);
        LOG_TRACE().noquote() << QStringLiteral("Result of generate tab file: %1").arg(result);
        return result == 1;
    });
}

QString ShadowTabFile::suggestTabName(const std::shared_ptr<norvia::dp::DataObject> &object) const
{
    if (!object)
        throw std::runtime_error("No data object");
    // An object that has a file gets its suggestion beside that file. completeBaseName cuts only
    // the last suffix, so roads.v2.shp gives roads.v2.tab.
    if (const auto file = norvia::dp::fileDefFromObject(object.get())) {
        const QFileInfo info = file->fileInfo();
        return QDir(info.absolutePath()).filePath(info.completeBaseName() + QStringLiteral(".tab"));
    }
    TypedSettings *settings = m_core ? m_core->settings() : nullptr;
    if (!settings)
        return {};
    const QString folder =
        utils::upDirToExisting(QDir(settings->value(DefaultSettingsList::LastSavePath).toString()),
                               QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    return QDir(folder).filePath(object->name() + QStringLiteral(".tab"));
}

} // namespace norvia::python::core::dp
