#pragma once
// The pen, brush and symbol catalogues of the TAB family: the folders the
// pattern managers and the picture folder list are loaded from. Switching a
// catalogue reloads its manager and signals changed(); folders that do not
// exist give way to the defaults below the system's style resources.

#include <norvia/plugin/Extension.h>
#include <norvia/render/StyleCatalogService.h>

#include <QPointer>

namespace norvia {

class Render;
class StyleCatalogServiceExtension;

class StyleCatalogServiceImpl : public render::StyleCatalogService
{
    Q_OBJECT
public:
    explicit StyleCatalogServiceImpl(QObject *parent = nullptr);

    static StyleCatalogServiceImpl &instance();

    void registerExtension(StyleCatalogServiceExtension *extension);
    // The style resources of the registered extension's application core
    // (of a default path set while there is none); the built-in copies when
    // the system's style folder is not installed.
    QDir defaultBaseDir() const;

    bool setBaseCatalog(const QDir &base) override;
    void resetToDefault() override;
    bool setPenCatalog(const QString &folder) override;
    bool setBrushCatalog(const QString &folder) override;
    bool setSymbolCatalog(const QString &folder) override;
    QString penCatalog(const QString &base = {}) const override;
    QString brushCatalog(const QString &base = {}) const override;
    QString symbolCatalog(const QString &base = {}) const override;
    QString defaultPenDir() const override;
    QString defaultBrushDir() const override;
    QString defaultSymbolDir() const override;

private:
    // The argument when it names a folder with entries, else the default;
    // empty when that is the current folder already.
    QString switchTarget(const QString &folder, const QString &defaultFolder, const QString &current) const;

    QPointer<StyleCatalogServiceExtension> m_extension;
    QString m_pen;
    QString m_brush;
    QString m_symbol;
};

// Publishes the process-wide catalogue service and applies the catalogue
// folders of the settings once the application's Render is there.
class StyleCatalogServiceExtension : public plugin::Extension
{
    Q_OBJECT
public:
    explicit StyleCatalogServiceExtension(QObject *parent = nullptr);

    Render *render() const;

private:
    void onRender(Render *render);

    QPointer<Render> m_render;
};

} // namespace norvia
