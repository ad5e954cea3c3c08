#pragma once
// A tile service: the URL template of its tiles (with an optional server
// group such as [abc] in front of the host), how a tile is addressed in it,
// the levels and tile size it offers, the tiles' coordinate system, how long
// cached tiles stay valid and the watermark text. TmsJsonController reads
// and writes its keys of a JSON open definition.

#include <norvia/dp/Definitions.h>
#include <norvia/dp/Json.h>

#include <QSize>
#include <QStringList>

namespace norvia {

class TmsDefinition : public dp::WebDefinition
{
public:
    enum TypeAddress { LevelRowColumn = 0, QuadKey = 1 };

    static const QString typeName;
    // The watermark style a definition of a JSON without one gets.
    static const QString defaultWatermarkStyle;

    explicit TmsDefinition(const QString &templateUrl = QString());

    QString class_id() const override { return typeName; }
    std::shared_ptr<dp::DataSourceDefinition> clone() const override { return std::make_shared<TmsDefinition>(*this); }
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    // Same template, tile size and watermark text.
    bool isSameSource(const dp::DataSourceDefinition &other) const override;
    // The first expanded template.
    QUrl url() const override;
    // How often a tile request is sent before it fails; 0: five times.
    int maxAttempts() const { return m_maxAttempts; }
    void setMaxAttempts(int attempts) { m_maxAttempts = attempts; }
    // The text drawn in a corner of the layer, and its style as a Font clause of the TAB family.
    QString watermarkText() const { return m_watermarkText; }
    void setWatermarkText(const QString &text) { m_watermarkText = text; }
    QString watermarkStyle() const { return m_watermarkStyle; }
    void setWatermarkStyle(const QString &style) { m_watermarkStyle = style; }

    // The template's host; never a credential of it.
    QString description() const override { return templateUrlHost(); }

    const QString &templateUrl() const { return m_templateUrl; }
    void setTemplateUrl(const QString &url) { m_templateUrl = url; }
    TypeAddress typeAddress() const { return m_typeAddress; }
    void setTypeAddress(TypeAddress type) { m_typeAddress = type; }
    int minLevel() const { return m_minLevel; }
    void setMinLevel(int level) { m_minLevel = level; }
    int maxLevel() const { return m_maxLevel; }
    // Ignores 0 and negative levels.
    void setMaxLevel(int level);
    QSize tileSize() const { return m_tileSize; }
    // Ignores sizes with a side of 0 or less.
    void setTileSize(const QSize &size);
    const QString &coordSystemStr() const { return m_coordSystemStr; }
    void setCoordSystemStr(const QString &clause) { m_coordSystemStr = clause; }
    const QString &srcName() const { return m_srcName; }
    void setSrcName(const QString &name) { m_srcName = name; }
    int tileLiveTime() const { return m_tileLiveTime; }
    void setTileLiveTime(int seconds) { m_tileLiveTime = seconds; }

    // The host of the first expanded template, decoded; empty without one.
    QString templateUrlHost() const;
    // One template per character of the server group; the template alone without one.
    QStringList listTemplateUrl() const;
    // A vector service's address up to "VectorTileServer"; empty otherwise.
    QString baseUrl() const;
    // Mapbox vector tiles: the template ends with "pbf".
    bool isVector() const;
    bool isNeedSplit() const { return isVector(); }

private:
    QSize m_tileSize{256, 256};
    QString m_templateUrl;
    QString m_coordSystemStr;
    QString m_srcName;
    int m_minLevel = 0;
    int m_maxLevel = 19;
    TypeAddress m_typeAddress = LevelRowColumn;
    int m_tileLiveTime = 0;
    int m_maxAttempts = 0;
    QString m_watermarkText;
    QString m_watermarkStyle;
};

class TmsJsonController
{
public:
    static TmsDefinition::TypeAddress typeAddress(const dp::JsonDefinition &json);
    static void setTypeAddress(dp::JsonDefinition &json, TmsDefinition::TypeAddress type);
    static int minLevel(const dp::JsonDefinition &json);
    static void setMinLevel(dp::JsonDefinition &json, int level);
    static int maxLevel(const dp::JsonDefinition &json);
    static void setMaxLevel(dp::JsonDefinition &json, int level);
    static QSize tileSize(const dp::JsonDefinition &json);
    static void setTileSize(dp::JsonDefinition &json, const QSize &size);
    static QString watermarkText(const dp::JsonDefinition &json);
    static void setWatermarkText(dp::JsonDefinition &json, const QString &text);
    static QString watermarkStyle(const dp::JsonDefinition &json);
    static void setWatermarkStyle(dp::JsonDefinition &json, const QString &style);
    static int liveTime(const dp::JsonDefinition &json);
    static void setLiveTime(dp::JsonDefinition &json, int seconds);
    // How often a tile request is sent; 0 when the JSON says nothing.
    static int maxAttempts(const dp::JsonDefinition &json);
    static void setMaxAttempts(dp::JsonDefinition &json, int attempts);
};

// Registers "TmsDefinition" with the archives; safe to call again.
void registerTmsSerialization();

} // namespace norvia
