/*
 * Describes a tile source by a URL template and turns that template into concrete addresses, a
 * host and a base path. The address methods go through listTemplateUrl, which expands a bracketed
 * server group, so they work on the first expanded address and not on the raw text. The settings
 * have two stored forms: save and load move a TmsDefinition through an archive under numbered
 * keys, while TmsJsonController is a set of getters and setters over a JSON definition. On the
 * JSON side the getters supply a default for an absent key, and several setters remove the key
 * when the value equals that default.
 */
#include <norvia/tms/TmsDefinition.h>

#include <norvia/dp/JsonRect.h>
#include <norvia/serialization/Archive.h>
#include <norvia/serialization/Values.h>

#include <QJsonObject>
#include <QRegularExpression>

namespace norvia {

const QString TmsDefinition::typeName = QStringLiteral("TmsDefinition");
const QString TmsDefinition::defaultWatermarkStyle = QStringLiteral("Font (\"Tahoma\",257,8,16777215,0)");

namespace {

const QString typeAddressKey = QStringLiteral("typeAddress");
const QString minLevelKey = QStringLiteral("minLevel");
const QString maxLevelKey = QStringLiteral("maxLevel");
const QString tileSizeKey = QStringLiteral("tileSize");
const QString watermarkTextKey = QStringLiteral("watermarkText");
const QString watermarkStyleKey = QStringLiteral("watermarkStyle");
const QString liveTimeKey = QStringLiteral("liveTime");
const QString maxAttemptsKey = QStringLiteral("maxAttempts");

const QRegularExpression &serverGroupSeparators()
{
    static const QRegularExpression separators(QStringLiteral("[\\[|\\]]"));
    return separators;
}

// The text between the first and the second of "[", "|" and "]".
QString serverGroup(const QString &templateUrl)
{
    // Splitting "a[xyz]b" gives "a", "xyz" and "b", so section 1 is the group. A template with no
    // separator gives a single section, and the result is then empty.
    const QStringList sections = templateUrl.split(serverGroupSeparators());
    return sections.size() > 1 ? sections.at(1) : QString();
}

// Only a JSON number counts as present. An absent key, a null or a number written as a string such
// as "12" gives the fallback.
int intOr(const QJsonValue &value, int missing)
{
    return value.isDouble() ? value.toInt() : missing;
}

// Writes one nested item whose content comes from body. On a logic_error the item is closed first,
// so that the open and close calls stay paired, and the error is then wrapped in one that carries
// the key name. The wrapping has to happen inside the catch block, because throw_with_nested picks
// up the exception being handled there.
void saveMember(serialization::OutputArchive &archive, const serialization::ItemKey &key,
                const std::function<void()> &body)
{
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

TmsDefinition::TmsDefinition(const QString &templateUrl) : m_templateUrl(templateUrl)
{
}

// A zero or negative level is ignored and the previous value stays.
void TmsDefinition::setMaxLevel(int level)
{
    if (level > 0)
        m_maxLevel = level;
}

// Both sides must be positive. A size such as 256x0 is dropped as a whole, not applied in part.
void TmsDefinition::setTileSize(const QSize &size)
{
    if (size.width() > 0 && size.height() > 0)
        m_tileSize = size;
}

// Gives one address per character of the server group: "[abc].host" becomes "a.host", "b.host" and
// "c.host", in that order. With no group the template itself is the only entry. The list therefore
// has at least one element, which the callers of constFirst depend on.
QStringList TmsDefinition::listTemplateUrl() const
{
    const QString group = serverGroup(m_templateUrl);
    if (group.isEmpty())
        return {m_templateUrl};
    const QString written = QLatin1Char('[') + group + QLatin1Char(']');
    QStringList urls;
    for (const QChar server : group)
        urls << QString(m_templateUrl).replace(written, QString(server));
    return urls;
}

QString TmsDefinition::templateUrlHost() const
{
    // QUrl takes a bracket in front of the host for an IP literal: parse an expanded template.
    const QUrl parsed(listTemplateUrl().constFirst(), QUrl::TolerantMode);
    return parsed.isValid() ? parsed.host(QUrl::FullyDecoded) : QString();
}

QUrl TmsDefinition::url() const
{
    return QUrl(listTemplateUrl().constFirst(), QUrl::TolerantMode);
}

// Looks only at the last three characters of the template, in any letter case.
bool TmsDefinition::isVector() const
{
    return m_templateUrl.endsWith(QLatin1String("pbf"), Qt::CaseInsensitive);
}

// Cuts the first address right after the service word: "x/VectorTileServer/tile.pbf" has the word
// at 2 and its length is 16, so the first 18 characters, "x/VectorTileServer", remain. Empty for a
// template that is not vector or lacks the word.
QString TmsDefinition::baseUrl() const
{
    if (!isVector())
        return {};
    const QString first = listTemplateUrl().constFirst();
    const QString word = QStringLiteral("VectorTileServer");
    const int at = first.indexOf(word, 0, Qt::CaseInsensitive);
    return at < 0 ? QString() : first.left(at + word.size());
}

// Compares the unexpanded template, the tile size and the watermark text. Levels, coordinate
// system and live time play no part, so definitions differing only in those count as the same
// source. A definition of another class fails the cast and gives false.
bool TmsDefinition::isSameSource(const dp::DataSourceDefinition &other) const
{
    const auto *tms = dynamic_cast<const TmsDefinition *>(&other);
    return tms && tms->m_templateUrl == m_templateUrl && tms->m_tileSize == m_tileSize
           && tms->watermarkText() == watermarkText();
}

// Names and numbers of the items must match those in load; change both together.
void TmsDefinition::save(serialization::OutputArchive &archive, quint16) const
{
    serialization::saveItem(archive, {"templateUrl", 0}, m_templateUrl);
    saveMember(archive, {"tileSize", 1}, [&] {
        // The size carries its own version inside the item, and load reads it back before the size
        // itself.
        archive.saveVersion(0);
        serialization::save(archive, m_tileSize, 0);
    });
    saveMember(archive, {"typeAddress", 2}, [&] { archive.saveInt(m_typeAddress); });
    serialization::saveItem(archive, {"minLevel", 3}, m_minLevel);
    serialization::saveItem(archive, {"maxLevel", 4}, m_maxLevel);
    serialization::saveItem(archive, {"coordSystemStr", 5}, m_coordSystemStr);
    serialization::saveItem(archive, {"liveTime", 6}, m_tileLiveTime);
    serialization::saveItem(archive, {"watermarkText", 7}, watermarkText());
}

// Mirrors save item by item. Where openItem returns false, the member keeps the value it had
// before the call.
void TmsDefinition::load(serialization::InputArchive &archive, quint16)
{
    serialization::loadItem(archive, {"templateUrl", 0}, m_templateUrl);
    if (archive.openItem({"tileSize", 1})) {
        serialization::load(archive, m_tileSize, archive.loadVersion());
        archive.closeItem();
    }
    if (archive.openItem({"typeAddress", 2})) {
        // A stored number other than QuadKey falls back to LevelRowColumn, so the member cannot
        // end up outside the two known kinds.
        m_typeAddress = archive.loadInt() == QuadKey ? QuadKey : LevelRowColumn;
        archive.closeItem();
    }
    serialization::loadItem(archive, {"minLevel", 3}, m_minLevel);
    serialization::loadItem(archive, {"maxLevel", 4}, m_maxLevel);
    serialization::loadItem(archive, {"coordSystemStr", 5}, m_coordSystemStr);
    serialization::loadItem(archive, {"liveTime", 6}, m_tileLiveTime);
    // Starts from the current text, so if loadItem writes nothing, the setter puts the same text
    // back.
    QString watermark = watermarkText();
    serialization::loadItem(archive, {"watermarkText", 7}, watermark);
    setWatermarkText(watermark);
}

// An absent key or an unknown word means LevelRowColumn; "QuadKey" and "quadkey" are equal here.
TmsDefinition::TypeAddress TmsJsonController::typeAddress(const dp::JsonDefinition &json)
{
    return json.value(typeAddressKey).toString().compare(QLatin1String("quadkey"), Qt::CaseInsensitive) == 0
               ? TmsDefinition::QuadKey
               : TmsDefinition::LevelRowColumn;
}

// LevelRowColumn is stored as the absence of the key, which typeAddress reads back as the same
// value.
void TmsJsonController::setTypeAddress(dp::JsonDefinition &json, TmsDefinition::TypeAddress type)
{
    if (type == TmsDefinition::QuadKey)
        json.setValue(typeAddressKey, QStringLiteral("quadkey"));
    else
        json.object().remove(typeAddressKey);
}

int TmsJsonController::minLevel(const dp::JsonDefinition &json)
{
    return intOr(json.value(minLevelKey), 0);
}

void TmsJsonController::setMinLevel(dp::JsonDefinition &json, int level)
{
    json.setValue(minLevelKey, level);
}

int TmsJsonController::maxLevel(const dp::JsonDefinition &json)
{
    return intOr(json.value(maxLevelKey), 19);
}

// A level of zero or less writes nothing, so a value already in the JSON stays. With no key at
// all, maxLevel reports 19.
void TmsJsonController::setMaxLevel(dp::JsonDefinition &json, int level)
{
    if (level > 0)
        json.setValue(maxLevelKey, level);
}

// The 256x256 default applies only when the key is absent; a value that is present goes to the
// JSON helper whatever it holds.
QSize TmsJsonController::tileSize(const dp::JsonDefinition &json)
{
    const QJsonValue value = json.value(tileSizeKey);
    return value.isUndefined() ? QSize(256, 256) : dp::loadQSizeFromJson(value);
}

void TmsJsonController::setTileSize(dp::JsonDefinition &json, const QSize &size)
{
    json.setValue(tileSizeKey, dp::saveQSizeToJson(size));
}

QString TmsJsonController::watermarkText(const dp::JsonDefinition &json)
{
    return json.value(watermarkTextKey).toString();
}

void TmsJsonController::setWatermarkText(dp::JsonDefinition &json, const QString &text)
{
    if (text.isEmpty())
        json.object().remove(watermarkTextKey);
    else
        json.setValue(watermarkTextKey, text);
}

// Absence of the key selects the default style. Since the setter removes the key for an empty
// style, setting an empty string brings the default back on the next read.
QString TmsJsonController::watermarkStyle(const dp::JsonDefinition &json)
{
    const QJsonValue value = json.value(watermarkStyleKey);
    return value.isUndefined() ? TmsDefinition::defaultWatermarkStyle : value.toString();
}

void TmsJsonController::setWatermarkStyle(dp::JsonDefinition &json, const QString &style)
{
    if (style.isEmpty())
        json.object().remove(watermarkStyleKey);
    else
        json.setValue(watermarkStyleKey, style);
}

int TmsJsonController::liveTime(const dp::JsonDefinition &json)
{
    return intOr(json.value(liveTimeKey), 0);
}

// Zero removes the key, and a negative number is stored as 0. Either way liveTime returns 0
// afterwards.
void TmsJsonController::setLiveTime(dp::JsonDefinition &json, int seconds)
{
    if (seconds == 0)
        json.object().remove(liveTimeKey);
    else
        json.setValue(liveTimeKey, std::max(seconds, 0));
}

// Clamped at zero: a stored -3 reads as 0, the same as an absent key.
int TmsJsonController::maxAttempts(const dp::JsonDefinition &json)
{
    return std::max(intOr(json.value(maxAttemptsKey), 0), 0);
}

void TmsJsonController::setMaxAttempts(dp::JsonDefinition &json, int attempts)
{
    if (attempts > 0)
        json.setValue(maxAttemptsKey, attempts);
    else
        json.object().remove(maxAttemptsKey);
}

// The factory makes a default-constructed definition, so the class must keep a constructor that
// takes no arguments.
void registerTmsSerialization()
{
    serialization::Serializable::registerType(TmsDefinition::typeName, [] { return new TmsDefinition; }, 0);
}

} // namespace norvia
