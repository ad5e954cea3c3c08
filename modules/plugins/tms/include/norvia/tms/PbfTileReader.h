#pragma once
// Mapbox vector tiles: GDAL's MVT driver reads the tile's layers, which
// are drawn into a picture of the tile size with the colours and widths
// of the service's style document; layers of points show their labels.

#include <norvia/tms/TileReader.h>

#include <QColor>
#include <QRectF>
#include <QSize>

#include <memory>

class QNetworkReply;

namespace norvia {

// One entry of the style document's "layers".
struct StyleRule
{
    QString sourceLayer;
    int minZoom = 0;
    int maxZoom = 19;
    // A condition in OGR's SQL over the layer's attributes; empty: every feature.
    QString filter;
    // False for a filter of an operator other than the six comparisons:
    // such a rule labels nothing.
    bool filterValid = true;
    QString textField;     // the attribute a label shows
    double textSize = 14;
    QColor fillColor;      // invalid: areas unfilled
    QColor color{Qt::black};
    double width = 0;      // 0: the reader's width counter decides
};

// The rules of a Mapbox GL style document, in document order; logs and
// yields none for a document that is not one.
QVector<StyleRule> readStyleRules(const QByteArray &data);
// The rule of a tile layer; the default rule when none names it.
StyleRule ruleForLayer(const QVector<StyleRule> &rules, const QString &layer);
// The label rule of a layer of points for a tile of that level: the one
// whose minimum zoom lies nearest, the earlier of two as near.
StyleRule ruleForLabels(const QVector<StyleRule> &rules, const QString &layer, int level);
// A style colour: the names and #-forms Qt reads, and rgb(), rgba(), hsl()
// and hsla(); an invalid colour for anything else.
QColor styleColor(const QString &text);
// The part of the parent tile's rectangle (in the tile's grid, y up) that
// a descendant tile covers.
QRectF childTileRect(const QString &parentKey, const QRectF &parent, const QString &childKey);
// Strokes along the edge (outlines of areas the tile cuts) become transparent.
void clearTileBorder(QImage &image);
// The grid of a tile's first layer ("extent", 4096 when absent); 0 when
// the bytes hold no layer.
int tileExtent(const QByteArray &data);

class PbfTileReader : public TileReader
{
    Q_OBJECT
public:
    // A non-empty baseUrl fetches "<baseUrl>/resources/styles".
    PbfTileReader(QSize tileSize, const QString &baseUrl, QObject *parent = nullptr);
    ~PbfTileReader() override;

    // An empty tile (no bytes) is a transparent picture.
    QImage image(const QByteArray &data, const QString &quadKey) const override;
    QVector<TileImage> images(const QByteArray &data, const QString &quadKey,
                              const QStringList &quadKeys) const override;

    // Appends the rules of a style document; the reply of the style request
    // comes here.
    void addStyle(const QByteArray &data);

public slots:
    virtual void downloadFinished(QNetworkReply *reply);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace norvia
