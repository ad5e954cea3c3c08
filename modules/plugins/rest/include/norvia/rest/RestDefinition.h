#pragma once
// One ArcGIS REST map service and the form of the pictures asked of it: the
// service's address (a path ending in its "MapServer", with any query items
// of its own, which every request keeps) and the export parameters. It
// builds the three requests: the description, the layer list and the
// export of one map rectangle.

#include <norvia/dp/Definitions.h>
#include <norvia/dp/Json.h>

#include <QRectF>
#include <QSize>
#include <QStringList>

namespace norvia {

class RestDefinition : public dp::WebDefinition
{
public:
    static const QString typeName;
    // The accepted values, the first one the default.
    static const QStringList formats;
    static const QStringList replyForms;

    RestDefinition() : RestDefinition(QUrl()) {}
    explicit RestDefinition(const QUrl &url);

    QString class_id() const override { return typeName; }
    std::shared_ptr<dp::DataSourceDefinition> clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    // Same address and every export parameter; credentials and attempts aside.
    bool isSameSource(const dp::DataSourceDefinition &other) const override;

    const QString &format() const { return m_format; }
    // The first list entry the text, read as a case-insensitive pattern, matches whole; else "png32".
    void setFormat(const QString &format);
    int dpi() const { return m_dpi; }
    // 0 keeps the value.
    void setDpi(int dpi);
    int bboxSR() const { return m_bboxSR; }
    void setBboxSR(int code) { m_bboxSR = code; }
    int imageSR() const { return m_imageSR; }
    void setImageSR(int code) { m_imageSR = code; }
    QSize size() const { return m_size; }
    void setSize(const QSize &size) { m_size = size; }
    bool transparent() const { return m_transparent; }
    void setTransparent(bool transparent) { m_transparent = transparent; }
    const QString &f() const { return m_f; }
    // As setFormat over the reply forms; else "image".
    void setF(const QString &f);
    const QString &layers() const { return m_layers; }
    void setLayers(const QString &layers) { m_layers = layers; }
    // How often a request is sent before it fails; 0: the network's default. Not saved.
    int maxAttempts() const { return m_maxAttempts; }
    void setMaxAttempts(int attempts) { m_maxAttempts = attempts; }

    // The address as typed: a path ending in "/export" loses that ending.
    void setBaseUrl(const QUrl &url);
    // Throws std::logic_error "Адрес не указан" without an address.
    void checkUrl() const;
    QUrl urlForRect(const QRectF &rect) const;
    QUrl urlForLayers() const;
    QUrl urlForCapabilities() const;

    // A coordinate as the bbox carries it: C digits with a point and a digit on both sides.
    static QString coordinateText(double value);

private:
    QString m_format;
    int m_dpi = 96;
    int m_bboxSR = 102100;
    int m_imageSR = 102100;
    QSize m_size{1024, 1024};
    bool m_transparent = true;
    QString m_f;
    QString m_layers;
    int m_maxAttempts = 0;
};

// The REST keys of a JSON open definition.
class RestJsonController
{
public:
    static QString format(const dp::JsonDefinition &json);
    static void setFormat(dp::JsonDefinition &json, const QString &format);
    // A text through the XML boolean reader, else only JSON true; missing: false.
    static bool transparent(const dp::JsonDefinition &json);
    static void setTransparent(dp::JsonDefinition &json, bool transparent);
    // A text or a number; 0 and missing give 96, a text that is no number 0.
    static int dpi(const dp::JsonDefinition &json);
    static void setDpi(dp::JsonDefinition &json, int dpi);
    // "W*H" (as written) or [W, H]; anything unreadable 1024 x 1024.
    static QSize size(const dp::JsonDefinition &json);
    static void setSize(dp::JsonDefinition &json, const QSize &size);
    static QString layers(const dp::JsonDefinition &json);
    static void setLayers(dp::JsonDefinition &json, const QString &layers);
    // A text or a number; 0 when missing or no number.
    static int imageSR(const dp::JsonDefinition &json);
    static void setImageSR(dp::JsonDefinition &json, int code);
    // 0 when missing.
    static int maxAttempts(const dp::JsonDefinition &json);
};

// Registers "RestDefinition" with the serialization registry; safe to call again.
void registerRestSerialization();

} // namespace norvia
