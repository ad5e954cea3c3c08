#pragma once
// The folders the shared style resources come from: the pen, brush and
// symbol catalogues. Implemented by the TAB family; changed() tells
// listeners that a catalogue switched folders.

#include <QDir>
#include <QObject>
#include <QString>

namespace norvia::render {

class StyleCatalogService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Switches all three catalogues to the folders below `base`; true when all changed.
    virtual bool setBaseCatalog(const QDir &base) = 0;
    virtual void resetToDefault() = 0;
    virtual bool setPenCatalog(const QString &folder) = 0;
    virtual bool setBrushCatalog(const QString &folder) = 0;
    virtual bool setSymbolCatalog(const QString &folder) = 0;
    // For an empty base the current folder, else the catalogue's folder below the base.
    virtual QString penCatalog(const QString &base = {}) const = 0;
    virtual QString brushCatalog(const QString &base = {}) const = 0;
    virtual QString symbolCatalog(const QString &base = {}) const = 0;
    virtual QString defaultPenDir() const = 0;
    virtual QString defaultBrushDir() const = 0;
    virtual QString defaultSymbolDir() const = 0;

signals:
    void changed();
};

} // namespace norvia::render
