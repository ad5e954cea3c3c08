/*
 * Installs the default coordinate system factory if there is none yet, giving it the built-in
 * resource folder and a per-user one, and reports whether its environment loaded.
 */
#include <norvia/CoordSystemSetup.h>

#include <norvia/Core.h>
#include <norvia/Logger.h>
#include <norvia/PathSettings.h>
#include <norvia/cs/OrvexFactory.h>

#include <QDir>

namespace norvia {

bool setUpCoordSystems(const Core &core)
{
    if (cs::OrvexFactory::defaultOrvexFactory())
        return true;
    const QString userDir = QDir(core.pathSettings()->userResourceDir()).filePath(QStringLiteral("CoordSystem"));
    // The user may have no such folder yet; mkpath also succeeds when it exists.
    QDir().mkpath(userDir);
    auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(userDir),
                                                      core.translationLanguage());
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    if (factory->initCoordSystemEnvironment())
        return true;
    LOG_ERROR("%s", qPrintable(QStringLiteral("Каталоги координатных систем не загружены")));
    return false;
}

} // namespace norvia
