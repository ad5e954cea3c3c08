/*
 * Turns the capabilities XML of a WMS server into a Snapshot of parameters and nested layers, plus
 * a Qt item model of the same layers. A parse fills a copy of the current snapshot, rebuilds the
 * model from it and then swaps the shared pointer under m_mutex. Queries for parameters, boxes and
 * CRS codes take that pointer and go on reading without the lock, while item lookups walk the
 * model. The model is outside the mutex, so item lookups must not overlap a parse. Axis order is
 * cached per CRS code for the whole process, under a mutex of its own.
 */
#include <norvia/wms/WmsCapabilitiesParams.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/ProjPool.h>
#include <norvia/utils/Numbers.h>

#include <QCoreApplication>
#include <QMutexLocker>
#include <QNetworkReply>

#include <stdexcept>

namespace norvia {

namespace {

const QString latLonKey = QStringLiteral("EPSG:%1").arg(cs::CoordSystem::LAT_LON_EPSG);

double number(const QString &text)
{
    return text.toDouble(); // unreadable counts 0
}

QDomElement onlineResource(const QDomElement &dcpType)
{
    // A missing step gives a null element, and the next lookup on that is null again, so callers
    // need to test the final result only.
    return dcpType.firstChildElement(QStringLiteral("HTTP"))
        .firstChildElement(QStringLiteral("Get"))
        .firstChildElement(QStringLiteral("OnlineResource"));
}

bool is(const QDomNode &node, const char *name)
{
    // The parser runs without namespace processing, so nodeName still carries a prefix, and a
    // prefixed tag does not match here.
    return node.nodeName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QRectF readBox(const QDomElement &element)
{
    const double minx = number(element.attribute(QStringLiteral("minx")));
    const double miny = number(element.attribute(QStringLiteral("miny")));
    const double maxx = number(element.attribute(QStringLiteral("maxx")));
    const double maxy = number(element.attribute(QStringLiteral("maxy")));
    // QRectF wants a size, not a second corner: minx 10 and maxx 25 give x 10 and width 15. A
    // missing attribute counts as 0.
    return QRectF(minx, miny, maxx - minx, maxy - miny);
}

QRectF readGeographicBox(const QDomElement &element)
{
    double west = 0, east = 0, south = 0, north = 0;
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        const double value = number(child.toElement().text());
        if (is(child, "westBoundLongitude"))
            west = value;
        else if (is(child, "eastBoundLongitude"))
            east = value;
        else if (is(child, "southBoundLatitude"))
            south = value;
        else if (is(child, "northBoundLatitude"))
            north = value;
    }
    // South goes in as the top, so y grows northwards as in readBox: west 30, east 40, south 50,
    // north 65 give x 30, y 50, width 10, height 15. A side that is not in the element stays 0.
    return QRectF(QPointF(west, south), QPointF(east, north));
}

WmsCapabilitiesParams::Layer readLayer(const QDomElement &element, int version)
{
    WmsCapabilitiesParams::Layer layer;
    QVariantMap bounds;
    QVariantMap styles;
    QStringList systems;
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement child = node.toElement();
        // Text and comment nodes convert to a null element and are skipped.
        if (child.isNull())
            continue;
        if (is(child, "Layer")) {
            // Children stay nested and inherit nothing here; crsList collects the parents' codes
            // when asked.
            layer.children.push_back(readLayer(child, version));
        } else if (is(child, "Title")) {
            layer.title = child.text();
        } else if (is(child, "Name")) {
            layer.properties.insert(QStringLiteral("Name"), child.text());
        } else if (is(child, "Abstract")) {
            layer.properties.insert(QStringLiteral("Abstract"), child.text());
        } else if (is(child, "LatLonBoundingBox")) {
            // Shares its key with EX_GeographicBoundingBox and with a BoundingBox in the same CRS,
            // so the last one in document order wins.
            bounds.insert(latLonKey, readBox(child));
        } else if (is(child, "BoundingBox")) {
            QString crs;
            // XML attribute names are case-sensitive, so the spellings are tried in turn and the
            // first one present is used.
            for (const char *name : {"crs", "srs", "CRS", "SRS", "Crs", "Srs"}) {
                if (child.hasAttribute(QLatin1String(name))) {
                    crs = child.attribute(QLatin1String(name));
                    break;
                }
            }
            // Boxes are stored by CRS code, so one without a code has no key and is dropped.
            if (crs.isNull())
                continue;
            QRectF box = readBox(child);
            // Brings boxes with swapped axes back to x first: minx 50, miny 30, maxx 55, maxy 40
            // is read as (50, 30, 5, 10) and stored as (30, 50, 10, 5), position and size both
            // exchanged.
            if (WmsCapabilitiesParams::isSwapAxis(crs, version))
                box = QRectF(box.y(), box.x(), box.height(), box.width());
            bounds.insert(crs, box);
        } else if (is(child, "EX_GeographicBoundingBox")) {
            bounds.insert(latLonKey, readGeographicBox(child));
        } else if (is(child, "CRS") || is(child, "SRS")) {
            const QString text = child.text();
            if (text.contains(QLatin1Char(' ')))
                systems << text.split(QLatin1Char(' '));
            else
                systems << text.toUpper();
        } else if (is(child, "Style")) {
            const QDomElement name = child.firstChildElement(QStringLiteral("Name"));
            const QDomElement title = child.firstChildElement(QStringLiteral("Title"));
            // Styles are keyed by title with the name as value, so a style lacking either is left
            // out and a repeated title keeps the later name.
            if (!name.isNull() && !title.isNull())
                styles.insert(title.text(), name.text());
        }
    }
    if (!bounds.isEmpty())
        layer.properties.insert(QStringLiteral("bbox"), bounds);
    if (!systems.isEmpty())
        layer.properties.insert(QStringLiteral("CRS"), systems);
    if (!styles.isEmpty())
        layer.properties.insert(QStringLiteral("style"), styles);
    return layer;
}

// Builds the item and its whole subtree. The caller owns the returned item until it hands it to a
// model or a parent; appendRow does that for the children.
QStandardItem *makeItem(const WmsCapabilitiesParams::Layer &layer)
{
    auto *item = new QStandardItem;
    if (!layer.title.isNull())
        item->setText(layer.title);
    // findLayerByName reads the layer name back from this role, so both must use the same one.
    item->setData(layer.properties, Qt::UserRole);
    item->setEditable(false);
    for (const WmsCapabilitiesParams::Layer &child : layer.children)
        item->appendRow(makeItem(child));
    return item;
}

// Depth first, each layer before its children; the path from the top to the hit.
bool findPath(const std::vector<WmsCapabilitiesParams::Layer> &layers, const QString &name,
              std::vector<const WmsCapabilitiesParams::Layer *> &path)
{
    for (const WmsCapabilitiesParams::Layer &layer : layers) {
        path.push_back(&layer);
        if (layer.properties.value(QStringLiteral("Name")).toString() == name || findPath(layer.children, name, path))
            return true;
        // Takes back a layer whose subtree held no match, so that only ancestors of the hit
        // remain. With A holding B and C, a search for C goes A, A B, A, A C.
        path.pop_back();
    }
    return false;
}

// Hold this mutex for as long as axisCache or an iterator into it is in use.
QMutex &axisCacheMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, bool> &axisCache()
{
    static QHash<QString, bool> cache;
    return cache;
}

} // namespace

QString getAttributeValueWithoutNS(const QDomElement &element, const QString &name)
{
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        // Drops the prefix: "xlink:href" becomes "href", and a name without a colon stays whole.
        const QString local = attribute.name().section(QLatin1Char(':'), -1);
        if (local == name)
            return attribute.value();
    }
    LOG_ERROR() << QCoreApplication::translate("QObject", "Не найден атрибут %1").arg(name);
    return QString();
}

// Starts with a Snapshot object in place, because the queries dereference the pointer without a
// null check; publish must not be given null either.
WmsCapabilitiesParams::WmsCapabilitiesParams()
    : m_snapshot(std::make_shared<Snapshot>()), m_model(std::make_unique<QStandardItemModel>())
{
}

WmsCapabilitiesParams::~WmsCapabilitiesParams() = default;

void WmsCapabilitiesParams::parse(QNetworkReply &reply)
{
    // readAll takes only what has arrived and consumes it, so call this once, after the reply has
    // finished.
    parse(reply.readAll(), reply.url().toString());
}

void WmsCapabilitiesParams::parse(const QByteArray &body, const QString &url)
{
    QDomDocument document;
    QString message;
    if (!document.setContent(body, false, &message)) {
        // On unreadable XML the earlier layers, parameters and model stay; only the parsed flag is
        // dropped before the throw.
        auto failed = std::make_shared<Snapshot>(*snapshot());
        failed->parsed = false;
        publish(failed);
        LOG_ERROR() << "Capabilities are no XML:" << message;
        throw std::logic_error(
            QCoreApplication::translate("QObject", "Ошибка разбора XML.<br>Убедитесь, что адрес %0 действительно соответствует WMS-серверу")
                .arg(url)
                .toStdString());
    }
    m_document = document;
    // Deletes the items, so pointers obtained from itemLayer before this parse are dead from here
    // on.
    m_model->clear();

    const QDomElement root = document.documentElement();
    const QDomElement service = root.firstChildElement(QStringLiteral("Service"));
    if (service.isNull()) {
        auto kept = std::make_shared<Snapshot>(*snapshot());
        // The model was emptied above, so the snapshot's layers go too and the two keep matching.
        kept->layers.clear();
        publish(kept);
        throw std::logic_error(QCoreApplication::translate("QObject", "Отсутствует раздел SERVICE").toStdString());
    }

    // Works on a private copy, so readers keep the old snapshot until publish. Parameters of an
    // earlier parse remain unless a key is written again.
    auto next = std::make_shared<Snapshot>(*snapshot());
    next->layers.clear();
    QHash<QString, QVariant> &params = next->params;
    params.insert(QStringLiteral("version"), root.attribute(QStringLiteral("version")));
    params.insert(QStringLiteral("url"), url);
    for (const char *key : {"Name", "Title", "Abstract"}) {
        const QDomElement element = service.firstChildElement(QLatin1String(key));
        if (!element.isNull())
            params.insert(QString::fromLatin1(key).toLower(), element.text());
    }

    const QDomElement capability = root.firstChildElement(QStringLiteral("Capability"));
    if (!capability.isNull()) {
        QStringList formats;
        const QDomElement request = capability.firstChildElement(QStringLiteral("Request"));
        if (!request.isNull()) {
            const QDomElement getMap = request.firstChildElement(QStringLiteral("GetMap"));
            for (QDomNode node = getMap.firstChild(); !node.isNull(); node = node.nextSibling()) {
                if (node.nodeName() == QLatin1String("Format"))
                    formats << node.toElement().text();
                else if (node.nodeName() == QLatin1String("DCPType") && !onlineResource(node.toElement()).isNull())
                    params.insert(QStringLiteral("GetMap"),
                                  getAttributeValueWithoutNS(onlineResource(node.toElement()), QStringLiteral("href")));
            }
            const QDomElement getCapabilities = request.firstChildElement(QStringLiteral("GetCapabilities"));
            const QDomElement resource =
                onlineResource(getCapabilities.firstChildElement(QStringLiteral("DCPType")));
            if (!resource.isNull())
                params.insert(QStringLiteral("GetCapabilities"),
                              getAttributeValueWithoutNS(resource, QStringLiteral("href")));
        }
        const QDomElement exceptionFormat =
            capability.firstChildElement(QStringLiteral("Exception")).firstChildElement(QStringLiteral("Format"));
        if (!exceptionFormat.isNull())
            params.insert(QStringLiteral("Exception"), exceptionFormat.text());
        const QDomElement layer = capability.firstChildElement(QStringLiteral("Layer"));
        if (!layer.isNull()) {
            // Removing the dots makes versions comparable as numbers: "1.3.0" gives 130 and
            // "1.1.1" gives 111. A missing version gives 0, which counts as older than 130.
            const int version = QString(params.value(QStringLiteral("version")).toString()).remove(QLatin1Char('.')).toInt();
            next->layers.push_back(readLayer(layer, version));
        }
        params.insert(QStringLiteral("Formats"), formats);
    }
    next->parsed = true;
    // The model comes before publish, so a snapshot marked as parsed appears only once its items
    // exist.
    rebuildModel(*next);
    publish(next);
}

std::shared_ptr<const WmsCapabilitiesParams::Snapshot> WmsCapabilitiesParams::snapshot() const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy of the shared pointer, which keeps this snapshot alive for the caller even if
    // a parse replaces it meanwhile.
    return m_snapshot;
}

void WmsCapabilitiesParams::publish(std::shared_ptr<const Snapshot> snapshot)
{
    QMutexLocker lock(&m_mutex);
    m_snapshot = std::move(snapshot);
}

void WmsCapabilitiesParams::rebuildModel(const Snapshot &snapshot)
{
    m_model->clear();
    // appendRow hands each finished tree over to the model, which deletes it on clear.
    for (const Layer &layer : snapshot.layers)
        m_model->appendRow(makeItem(layer));
}

bool WmsCapabilitiesParams::isParsed() const
{
    return snapshot()->parsed;
}

QStandardItem *WmsCapabilitiesParams::findLayerByName(const QString &name, const QModelIndex &parent) const
{
    // Tests a layer before its children, in the same order as findPath, so a duplicate name leads
    // both searches to the same layer. An invalid parent index means the top level.
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        if (index.data(Qt::UserRole).toMap().value(QStringLiteral("Name")).toString() == name)
            return m_model->itemFromIndex(index);
        if (QStandardItem *hit = findLayerByName(name, index))
            return hit;
    }
    return nullptr;
}

// The model keeps ownership of the item; the result is null if no layer has the name.
QStandardItem *WmsCapabilitiesParams::itemLayer(const QString &name) const
{
    return findLayerByName(name, QModelIndex());
}

QVariant WmsCapabilitiesParams::param(const QString &key) const
{
    return snapshot()->params.value(key);
}

int WmsCapabilitiesParams::versionInt() const
{
    return param(QStringLiteral("version")).toString().remove(QLatin1Char('.')).toInt();
}

QHash<QString, QRectF> WmsCapabilitiesParams::rectsLayer(const QString &name) const
{
    // The path holds raw pointers into this snapshot, so current must live as long as they are
    // used.
    const auto current = snapshot();
    std::vector<const Layer *> path;
    QHash<QString, QRectF> result;
    if (!findPath(current->layers, name, path))
        return result;
    // The last entry is the layer itself. Only its own boxes count, those of its parents are not
    // added.
    const QVariantMap bounds = path.back()->properties.value(QStringLiteral("bbox")).toMap();
    for (auto it = bounds.cbegin(); it != bounds.cend(); ++it)
        result.insert(it.key(), it.value().toRectF());
    return result;
}

QHash<QString, QRectF> WmsCapabilitiesParams::rectsLayers(const QStringList &names) const
{
    QHash<QString, QRectF> result;
    for (const QString &name : names) {
        // An unknown name gives an empty hash and adds nothing to the result.
        const QHash<QString, QRectF> own = rectsLayer(name);
        for (auto it = own.cbegin(); it != own.cend(); ++it) {
            auto stored = result.find(it.key());
            if (stored == result.end())
                result.insert(it.key(), it.value());
            else
                *stored %= it.value();
        }
    }
    return result;
}

QStringList WmsCapabilitiesParams::crsList(const QString &name) const
{
    const auto current = snapshot();
    std::vector<const Layer *> path;
    if (!findPath(current->layers, name, path))
        return {};
    QStringList result;
    // Runs from the layer up to the top, since a layer also offers the CRS of its parents. The
    // layer's own codes come first, and removeDuplicates keeps the first occurrence: own B with
    // parent A, B gives B, A.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        result << (*it)->properties.value(QStringLiteral("CRS")).toStringList();
    result.removeDuplicates();
    return result;
}

QString WmsCapabilitiesParams::bestImageFormat() const
{
    const QStringList formats = param(QStringLiteral("Formats")).toStringList();
    if (formats.isEmpty())
        return QString();
    // The order is the ranking, and the match is exact: "image/gif" and "image/jpeg" on offer give
    // "image/jpeg". If none of the four is offered, the server's first format is used.
    for (const char *preferred : {"image/png", "image/tiff", "image/jpeg", "image/svg+xml"}) {
        if (formats.contains(QLatin1String(preferred)))
            return QLatin1String(preferred);
    }
    return formats.first();
}

bool WmsCapabilitiesParams::isSwapAxis(const QString &crs, int version)
{
    // Leaves before the cache is touched, so the cached answer depends on the code alone and needs
    // no version in its key.
    if (version < 130)
        return false;
    QMutexLocker lock(&axisCacheMutex());
    auto it = axisCache().find(crs);
    // The pool is asked once per code, with the mutex held. That mutex is not recursive, so
    // axisIsSwapped must not lead back into this method.
    if (it == axisCache().end())
        it = axisCache().insert(crs, cs::pool::axisIsSwapped(crs));
    return it.value();
}

} // namespace norvia
