/*
 * Keeps track of the folders that pen, brush and symbol styles are loaded from, and reloads the
 * matching style manager when one of them changes. A single service object is shared by the
 * process. The extension makes it available through the service locator and, once a Render
 * arrives, through that Render's container, then applies the folders from its settings. A folder
 * that cannot be used is replaced by the default one, which is derived from the Render's path
 * settings where there is a Render.
 */
#include <norvia/style/StyleCatalogServiceImpl.h>

#include "StyleResources.h"

#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelPatternManager.h>

#include <norvia/Logger.h>
#include <norvia/PathSettings.h>
#include <norvia/Render.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/utils/Paths.h>

namespace norvia {

namespace {

const QString PenFolder = QStringLiteral("Pen");
const QString BrushFolder = QStringLiteral("Brush");
const QString SymbolFolder = QStringLiteral("CustSymb");

// An existing folder; an empty one counts too, its listing holds "." and "..".
bool folderHasEntries(const QString &path)
{
    // QDir takes an empty path as the working directory, which would then pass for a catalogue.
    if (path.isEmpty())
        return false;
    const QDir dir(path);
    return dir.exists() && dir.count() != 0;
}

// Without a base the folder in use is returned; with one, the path is only composed and not
// checked. "/data/styles" and "Pen" give "/data/styles/Pen".
QString catalogBelow(const QString &base, const QString &folder, const QString &current)
{
    if (base.isEmpty())
        return current;
    return QDir(utils::addSeparator(base) + folder).absolutePath();
}

} // namespace

StyleCatalogServiceImpl::StyleCatalogServiceImpl(QObject *parent) : render::StyleCatalogService(parent) {}

StyleCatalogServiceImpl &StyleCatalogServiceImpl::instance()
{
    // Built on the first call and kept until the process ends.
    static StyleCatalogServiceImpl service;
    return service;
}

void StyleCatalogServiceImpl::registerExtension(StyleCatalogServiceExtension *extension)
{
    m_extension = extension;
}

QDir StyleCatalogServiceImpl::defaultBaseDir() const
{
    // Worked out anew on each call, so the default folder can differ before and after a Render is
    // known.
    const Render *render = m_extension ? m_extension->render() : nullptr;
    return QDir(style_detail::styleResourcePath(render ? *render->pathSettings() : PathSettings()));
}

QString StyleCatalogServiceImpl::defaultPenDir() const
{
    return defaultBaseDir().absoluteFilePath(PenFolder);
}

QString StyleCatalogServiceImpl::defaultBrushDir() const
{
    return defaultBaseDir().absoluteFilePath(BrushFolder);
}

QString StyleCatalogServiceImpl::defaultSymbolDir() const
{
    return defaultBaseDir().absoluteFilePath(SymbolFolder);
}

QString StyleCatalogServiceImpl::penCatalog(const QString &base) const
{
    return catalogBelow(base, PenFolder, m_pen);
}

QString StyleCatalogServiceImpl::brushCatalog(const QString &base) const
{
    return catalogBelow(base, BrushFolder, m_brush);
}

QString StyleCatalogServiceImpl::symbolCatalog(const QString &base) const
{
    return catalogBelow(base, SymbolFolder, m_symbol);
}

// An empty result means that nothing has to change. The fallback is chosen before the comparison,
// so a missing folder while the default is already in use causes no reload. Paths are compared as
// text: "/a/Pen" and "/a/Pen/" count as different.
QString StyleCatalogServiceImpl::switchTarget(const QString &folder, const QString &defaultFolder,
                                              const QString &current) const
{
    const QString target = folderHasEntries(folder) ? folder : defaultFolder;
    return target == current ? QString() : target;
}

// True says that the catalogue was switched, not that the requested folder was taken: it may have
// been the default. False means that the target was already in use.
bool StyleCatalogServiceImpl::setPenCatalog(const QString &folder)
{
    const QString target = switchTarget(folder, defaultPenDir(), m_pen);
    if (target.isEmpty())
        return false;
    LOG_INFO() << tr("Каталог со стилями линий: %1").arg(target);
    // One swap, so drawing threads never see the table emptied.
    TorvelPatternManager::instance().reloadPatterns(QDir(target));
    // The new folder is stored after the reload and before the signal, so a directly connected
    // slot finds both the patterns and the path up to date.
    m_pen = target;
    emit changed();
    return true;
}

bool StyleCatalogServiceImpl::setBrushCatalog(const QString &folder)
{
    const QString target = switchTarget(folder, defaultBrushDir(), m_brush);
    if (target.isEmpty())
        return false;
    LOG_INFO() << tr("Каталог со стилями заливки: %1").arg(target);
    TorvelFillStyleManager::instance().reloadFillStyles(QDir(target));
    m_brush = target;
    emit changed();
    return true;
}

bool StyleCatalogServiceImpl::setSymbolCatalog(const QString &folder)
{
    const QString target = switchTarget(folder, defaultSymbolDir(), m_symbol);
    if (target.isEmpty())
        return false;
    LOG_INFO() << tr("Каталог с растровыми символами: %1").arg(target);
    PictureSymbolStyle::sPictureSymbolStylePath.clearPath();
    // The root path is a static member, so the switch holds for the class as a whole and not for
    // one style object.
    PictureSymbolStyle::sPictureSymbolStylePath.setRootImagesPath(target);
    m_symbol = target;
    emit changed();
    return true;
}

bool StyleCatalogServiceImpl::setBaseCatalog(const QDir &base)
{
    // The results are collected first because chaining the calls with && would skip the later
    // catalogues after the first false. The answer is true only if all three switched; with pens
    // switched and brushes already in place it is false, though the pens have changed.
    const bool pen = setPenCatalog(base.absoluteFilePath(PenFolder));
    const bool brush = setBrushCatalog(base.absoluteFilePath(BrushFolder));
    const bool symbol = setSymbolCatalog(base.absoluteFilePath(SymbolFolder));
    return pen && brush && symbol;
}

void StyleCatalogServiceImpl::resetToDefault()
{
    // An empty folder fails the folder check, which leads each setter to its default.
    setPenCatalog(QString());
    setBrushCatalog(QString());
    setSymbolCatalog(QString());
}

// Extension -----------------------------------------------------------------------

StyleCatalogServiceExtension::StyleCatalogServiceExtension(QObject *parent) : plugin::Extension(parent)
{
    StyleCatalogServiceImpl &service = StyleCatalogServiceImpl::instance();
    // Gives the service its way to a Render. Until one arrives, render() has none to offer and the
    // default folders come from a plain PathSettings.
    service.registerExtension(this);
    serviceLocator.add<render::StyleCatalogService>(&service);
    dependencyManager()->addDependency(&Render::staticMetaObject, QString::fromLatin1(Render::staticMetaObject.className()),
                                       [this](QObject *object) { onRender(qobject_cast<Render *>(object)); });
}

Render *StyleCatalogServiceExtension::render() const
{
    return m_render.data();
}

void StyleCatalogServiceExtension::onRender(Render *render)
{
    // The cast in the callback yields null for an object that is not a Render.
    if (!render)
        return;
    // Must come before the setters below: they work out the default folders through this Render's
    // path settings.
    m_render = render;
    StyleCatalogServiceImpl &service = StyleCatalogServiceImpl::instance();
    render->dependencyContainer()->registerService(
        &service, QString::fromLatin1(render::StyleCatalogService::staticMetaObject.className()));
    // The catalogue folders the user chose are kept in the settings.
    const TypedSettings *settings = render->settings();
    // An empty setting selects the default folder, so the styles get loaded even if the user never
    // chose one.
    service.setPenCatalog(settings->value(DefaultSettingsList::PenCatalog).toString());
    service.setBrushCatalog(settings->value(DefaultSettingsList::BrushCatalog).toString());
    service.setSymbolCatalog(settings->value(DefaultSettingsList::SymbolCatalog).toString());
}

} // namespace norvia
