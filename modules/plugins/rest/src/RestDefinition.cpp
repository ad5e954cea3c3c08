/*
 * Holds a service address with its export parameters and turns them into the request addresses for
 * a picture, the layer list and the description. Setters bring text into a known spelling, and the
 * address builders refuse an empty address by throwing. The same parameters travel two ways:
 * through an archive with numbered items, and through a JSON definition that RestJsonController
 * reads and writes. JSON values may be missing or written as text, so the readers supply fallbacks
 * before the values reach the setters.
 */
#include <norvia/rest/RestDefinition.h>

#include <norvia/dp/JsonRect.h>
#include <norvia/serialization/Archive.h>
#include <norvia/serialization/Values.h>
#include <norvia/utils/Text.h>
#include <norvia/utils/ToString.h>

#include <QCoreApplication>
#include <QJsonValue>
#include <QRegExp>
#include <QRegularExpression>
#include <QUrlQuery>

#include <stdexcept>

namespace norvia {

namespace {

// These names are written into JSON definitions and, except for maxAttempts, into archives.
// Changing one makes stored values unreadable under the new name.
const QString formatKey = QStringLiteral("format");
const QString transparentKey = QStringLiteral("transparent");
const QString dpiKey = QStringLiteral("dpi");
const QString sizeKey = QStringLiteral("size");
const QString layersKey = QStringLiteral("layers");
const QString imageSRKey = QStringLiteral("imageSR");
const QString maxAttemptsKey = QStringLiteral("maxAttempts");

// Returns the list's own spelling of `value`, or the first entry when none fits. The value is used
// as a case-insensitive pattern that must match a whole entry: "PNG8" gives "png8", "png" does not
// stop at "png32", and "tiff" falls back to the first. The list must not be empty.
QString normalised(const QString &value, const QStringList &list)
{
    const QRegExp pattern(value, Qt::CaseInsensitive);
    if (!value.isEmpty() && pattern.isValid()) {
        for (const QString &entry : list) {
            if (pattern.exactMatch(entry))
                return entry;
        }
    }
    return list.first();
}

QUrl withPathStep(QUrl url, const QString &step)
{
    // Reading the path decoded and setting it as decoded keeps escaped characters from being
    // escaped twice. The query of the address is untouched.
    url.setPath(url.path(QUrl::FullyDecoded) + step, QUrl::DecodedMode);
    return url;
}

// Numbers of a JSON value that may be written as text.
int jsonInteger(const QJsonValue &value)
{
    // Text that is no number gives 0, as does a missing value: "3857" and 3857 both give 3857.
    if (value.isString())
        return value.toString().toInt();
    return value.toInt();
}

// Members that may fail name themselves, outermost first.
template <class Body>
void saveMember(serialization::OutputArchive &archive, const serialization::ItemKey &key, Body body)
{
    // The item is closed on failure too, so the archive's nesting stays balanced. The new
    // exception carries the member's name and wraps the current one, which works only inside the
    // catch block; nested members thus build a path to the failing one.
    archive.openItem(key, serialization::ItemKind::Nested);
    try {
        body();
    } catch (const std::logic_error &) {
        archive.closeItem();
        std::throw_with_nested(serialization::OutputArchiveException(key.name));
    }
    archive.closeItem();
}

} // namespace

// The name registerRestSerialization registers the type under; archives find the class by it.
const QString RestDefinition::typeName = QStringLiteral("RestDefinition");
// The order matters: the first entry is the default and what setFormat falls back to. The same
// holds for replyForms and setF.
const QStringList RestDefinition::formats = {"png32", "png", "png8", "png24", "jpg", "pdf",
                                             "bmp",   "gif", "svg",  "svgz",  "emf", "ps"};
const QStringList RestDefinition::replyForms = {"image", "html", "json", "kmz"};

RestDefinition::RestDefinition(const QUrl &url) : dp::WebDefinition(url)
{
    setFormat(formats.first());
    setF(replyForms.first());
}

std::shared_ptr<dp::DataSourceDefinition> RestDefinition::clone() const
{
    return std::make_shared<RestDefinition>(*this);
}

void RestDefinition::setFormat(const QString &format)
{
    m_format = normalised(format, formats);
}

void RestDefinition::setF(const QString &f)
{
    m_f = normalised(f, replyForms);
}

void RestDefinition::setDpi(int dpi)
{
    // 0 is what toInt gives for empty or unreadable text, so it counts as no value and the old one
    // stays.
    if (dpi != 0)
        m_dpi = dpi;
}

// Cuts an export address back to its service, so "/MapServer/export" becomes "/MapServer".
// Otherwise urlForRect would add the step a second time.
void RestDefinition::setBaseUrl(const QUrl &url)
{
    QUrl base = url;
    const QString path = base.path(QUrl::FullyDecoded);
    static const QString exportStep = QStringLiteral("/export");
    if (path.endsWith(exportStep))
        base.setPath(path.left(path.size() - exportStep.size()), QUrl::DecodedMode);
    setUrl(base);
}

// Called first by the three address builders. The message is UTF-8, and onSelectLayersClicked
// decodes it as such to show it.
void RestDefinition::checkUrl() const
{
    if (url().isEmpty())
        throw std::logic_error(QCoreApplication::translate("QObject", "Адрес не указан").toStdString());
}

QString RestDefinition::coordinateText(double value)
{
    // A decimal comma has to go because commas separate the four numbers of the bbox: "1,5"
    // becomes "1.5". Whole numbers get a fraction, "5" becoming "5.0"; the test for "n" leaves
    // "nan" and "inf" alone.
    QString text = utils::toString(value);
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    // The reply reader's pattern needs a digit on both sides of the point.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1String("n")))
        text += QStringLiteral(".0");
    return text;
}

QUrl RestDefinition::urlForRect(const QRectF &rect) const
{
    checkUrl();
    // Query items already in the address are kept and the export parameters are added after them.
    QUrl result = withPathStep(url(), QStringLiteral("/export"));
    QUrlQuery query(result);
    // The smallest corner comes first, then the largest: x 0, y 10, width 5 and height 20 give the
    // corners 0, 10 and 5, 30. The rectangle must be in the system of bboxSR.
    query.addQueryItem(QStringLiteral("bbox"), QStringLiteral("%1,%2,%3,%4")
                                                   .arg(coordinateText(rect.x()), coordinateText(rect.y()),
                                                        coordinateText(rect.x() + rect.width()),
                                                        coordinateText(rect.y() + rect.height())));
    query.addQueryItem(QStringLiteral("format"), m_format);
    query.addQueryItem(QStringLiteral("dpi"), QString::number(m_dpi));
    // A code of 0 means not set and is left out of the address, here and for imageSR.
    if (m_bboxSR != 0)
        query.addQueryItem(QStringLiteral("bboxSR"), QString::number(m_bboxSR));
    if (m_imageSR != 0)
        query.addQueryItem(QStringLiteral("imageSR"), QString::number(m_imageSR));
    // The comma is written already escaped, so 1024 x 512 goes out as "1024%2C512".
    query.addQueryItem(QStringLiteral("size"),
                       QStringLiteral("%1,%2").arg(m_size.width()).arg(m_size.height()).replace(
                           QLatin1Char(','), QLatin1String("%2C")));
    query.addQueryItem(QStringLiteral("transparent"), m_transparent ? QStringLiteral("true") : QStringLiteral("false"));
    query.addQueryItem(QStringLiteral("f"), m_f);
    if (!m_layers.isEmpty())
        query.addQueryItem(QStringLiteral("layers"), m_layers);
    result.setQuery(query);
    return result;
}

QUrl RestDefinition::urlForLayers() const
{
    checkUrl();
    // The added step also lets requestData tell a layer list from an export, since the client goes
    // by the path of the reply.
    QUrl result = withPathStep(url(), QStringLiteral("/layers"));
    QUrlQuery query(result);
    query.addQueryItem(QStringLiteral("f"), QStringLiteral("json"));
    result.setQuery(query);
    return result;
}

QUrl RestDefinition::urlForCapabilities() const
{
    checkUrl();
    // The description is at the service address itself, so no step is added and only the reply
    // form differs.
    QUrl result = url();
    QUrlQuery query(result);
    query.addQueryItem(QStringLiteral("f"), QStringLiteral("pjson"));
    result.setQuery(query);
    return result;
}

bool RestDefinition::isSameSource(const dp::DataSourceDefinition &other) const
{
    const auto *rest = dynamic_cast<const RestDefinition *>(&other);
    // Compares the parameters as stored, without interpreting them: "show:1,2" and "show:2,1"
    // count as different sources. The attempt limit is not compared.
    return rest && rest->url() == url() && rest->m_format == m_format && rest->m_dpi == m_dpi
           && rest->m_bboxSR == m_bboxSR && rest->m_imageSR == m_imageSR && rest->m_size == m_size
           && rest->m_transparent == m_transparent && rest->m_f == m_f && rest->m_layers == m_layers;
}

void RestDefinition::save(serialization::OutputArchive &archive, quint16) const
{
    // The base part has its own version inside its own block. load must use the same keys and
    // numbers in the same order, so a change here needs its counterpart there.
    archive.openBase(QStringLiteral("WebDefinition"));
    archive.saveVersion(0);
    dp::WebDefinition::save(archive, 0);
    archive.closeBase();
    serialization::saveItem(archive, {formatKey, 1}, m_format);
    serialization::saveItem(archive, {dpiKey, 2}, m_dpi);
    serialization::saveItem(archive, {"bboxSR", 3}, m_bboxSR);
    serialization::saveItem(archive, {imageSRKey, 4}, m_imageSR);
    // The size is a nested value with a version of its own, which load reads back before the
    // value.
    saveMember(archive, {sizeKey, 5}, [&] {
        archive.saveVersion(0);
        serialization::save(archive, m_size, 0);
    });
    serialization::saveItem(archive, {transparentKey, 6}, m_transparent);
    serialization::saveItem(archive, {"f", 7}, m_f);
    serialization::saveItem(archive, {layersKey, 8}, m_layers);
}

void RestDefinition::load(serialization::InputArchive &archive, quint16)
{
    archive.openBase(QStringLiteral("WebDefinition"));
    dp::WebDefinition::load(archive, archive.loadVersion());
    archive.closeBase();
    // Loaded values go straight into the members and do not pass through the normalising setters.
    serialization::loadItem(archive, {formatKey, 1}, m_format);
    serialization::loadItem(archive, {dpiKey, 2}, m_dpi);
    serialization::loadItem(archive, {"bboxSR", 3}, m_bboxSR);
    serialization::loadItem(archive, {imageSRKey, 4}, m_imageSR);
    // An archive without this item leaves the size as it was.
    if (archive.openItem({sizeKey, 5})) {
        serialization::load(archive, m_size, archive.loadVersion());
        archive.closeItem();
    }
    serialization::loadItem(archive, {transparentKey, 6}, m_transparent);
    serialization::loadItem(archive, {"f", 7}, m_f);
    serialization::loadItem(archive, {layersKey, 8}, m_layers);
}

QString RestJsonController::format(const dp::JsonDefinition &json)
{
    return json.value(formatKey).toString();
}

void RestJsonController::setFormat(dp::JsonDefinition &json, const QString &format)
{
    json.setValue(formatKey, format);
}

bool RestJsonController::transparent(const dp::JsonDefinition &json)
{
    // Text is read as an XML boolean. A missing value, or one that is neither text nor boolean,
    // counts as false.
    const QJsonValue value = json.value(transparentKey);
    if (value.isString())
        return utils::boolFromXmlString(value.toString());
    return value.isBool() && value.toBool();
}

void RestJsonController::setTransparent(dp::JsonDefinition &json, bool transparent)
{
    json.setValue(transparentKey, transparent);
}

int RestJsonController::dpi(const dp::JsonDefinition &json)
{
    // A missing or zero number gives 96. Text is converted as it stands, so unreadable text gives
    // 0, which setDpi then ignores.
    const QJsonValue value = json.value(dpiKey);
    if (value.isString())
        return value.toString().toInt();
    const int dpi = value.toInt();
    return dpi == 0 ? 96 : dpi;
}

void RestJsonController::setDpi(dp::JsonDefinition &json, int dpi)
{
    json.setValue(dpiKey, dpi);
}

QSize RestJsonController::size(const dp::JsonDefinition &json)
{
    const QJsonValue value = json.value(sizeKey);
    // Two spellings are read: the form loadQSizeFromJson knows, and text such as "512*256", which
    // wins when it matches. If a side is still negative, as in a default QSize, the result is 1024
    // x 1024.
    QSize size = dp::loadQSizeFromJson(value);
    static const QRegularExpression text(QStringLiteral("^(\\d+)\\*(\\d+)$"));
    const QRegularExpressionMatch match = text.match(value.toString());
    if (match.hasMatch())
        size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
    if (size.width() < 0 || size.height() < 0)
        return QSize(1024, 1024);
    return size;
}

void RestJsonController::setSize(dp::JsonDefinition &json, const QSize &size)
{
    // Written in the text form size() reads back: 512 x 256 becomes "512*256".
    json.setValue(sizeKey, QStringLiteral("%1*%2").arg(size.width()).arg(size.height()));
}

QString RestJsonController::layers(const dp::JsonDefinition &json)
{
    return json.value(layersKey).toString();
}

void RestJsonController::setLayers(dp::JsonDefinition &json, const QString &layers)
{
    json.setValue(layersKey, layers);
}

int RestJsonController::imageSR(const dp::JsonDefinition &json)
{
    return jsonInteger(json.value(imageSRKey));
}

void RestJsonController::setImageSR(dp::JsonDefinition &json, int code)
{
    json.setValue(imageSRKey, code);
}

int RestJsonController::maxAttempts(const dp::JsonDefinition &json)
{
    // A missing value gives 0, which openJson_impl passes on to the definition.
    return jsonInteger(json.value(maxAttemptsKey));
}

void registerRestSerialization()
{
    // Has to run before an archive holding a RestDefinition is loaded, since the class is created
    // by name; the plug-in's constructor does this.
    serialization::Serializable::registerType(RestDefinition::typeName, [] { return new RestDefinition; });
}

} // namespace norvia
