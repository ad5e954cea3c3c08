#pragma once
// One parsed WMS capabilities document (1.1.1 and 1.3.0 in the same pass):
// the service's values, the GetMap address and formats, and the layer tree
// with names, titles, abstracts, styles, bounds and coordinate systems.
//
// Each parse publishes an immutable snapshot of the values and the layer
// tree, swapped under a lock, so the threads that build GetMap requests
// read a consistent document while the GUI thread parses a newer one. The
// item model is the GUI thread's view of the same tree.

#include <QDomElement>
#include <QHash>
#include <QMutex>
#include <QRectF>
#include <QStandardItemModel>
#include <QVariant>

#include <memory>
#include <vector>

class QNetworkReply;

namespace norvia {

// The value of the attribute whose local name (after its last colon) is
// `name`; a null string, logged, when there is none.
QString getAttributeValueWithoutNS(const QDomElement &element, const QString &name);

class WmsCapabilitiesParams
{
public:
    WmsCapabilitiesParams();
    ~WmsCapabilitiesParams();
    WmsCapabilitiesParams(const WmsCapabilitiesParams &) = delete;
    WmsCapabilitiesParams &operator=(const WmsCapabilitiesParams &) = delete;

    // Throw std::logic_error for text that is no XML and for a document without Service.
    void parse(QNetworkReply &reply);
    void parse(const QByteArray &body, const QString &url);

    bool isParsed() const;
    // GUI thread only.
    QStandardItemModel *model() const { return m_model.get(); }
    QStandardItem *findLayerByName(const QString &name, const QModelIndex &parent) const;
    QStandardItem *itemLayer(const QString &name) const;

    // Safe from any thread.
    QVariant param(const QString &key) const;
    int versionInt() const;
    QHash<QString, QRectF> rectsLayer(const QString &name) const;
    QHash<QString, QRectF> rectsLayers(const QStringList &names) const;
    // The layer's own systems, then those of its ancestors by distance, each once.
    QStringList crsList(const QString &name) const;
    QString bestImageFormat() const;

    static bool isSwapAxis(const QString &crs, int version);

    struct Layer
    {
        QString title;
        QVariantMap properties;
        std::vector<Layer> children;
    };
    struct Snapshot
    {
        QHash<QString, QVariant> params;
        std::vector<Layer> layers; // the top-level layer, when there is one
        bool parsed = false;
    };

private:
    std::shared_ptr<const Snapshot> snapshot() const;
    void publish(std::shared_ptr<const Snapshot> snapshot);
    void rebuildModel(const Snapshot &snapshot);

    mutable QMutex m_mutex;
    std::shared_ptr<const Snapshot> m_snapshot;
    QDomDocument m_document;
    std::unique_ptr<QStandardItemModel> m_model;
};

} // namespace norvia
