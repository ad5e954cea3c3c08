/*
 * Declares the concrete style service behind render::TorvelStyleService and a small cursor for
 * walking a polyline. Callers reach the service through instance() and exchange styles with it as
 * shared pointers or as plain records: a record can be read from a style, edited and used to build
 * a new style. The polyline cursor does not depend on the service and, unlike it, keeps a
 * position, so each walk needs its own cursor.
 */
#pragma once
// The TAB family's style service: its styles from plain values and back,
// default records, and style text through the MapBasic clauses. Stateless,
// so any thread may call it.

#include <norvia/render/TorvelStyleService.h>

#include <QPolygonF>

namespace norvia {

// A forward declaration is enough because the class is only taken by reference here; code that
// calls textStyleDataFromMITextStyleData needs the full header.
class TorvelTextStyleData;

// The using declarations bring back the base class's overloads of these four names. Without them
// the overrides below would hide those overloads from callers that hold this type.
class TorvelStyleServiceImpl : public render::TorvelStyleService
{
public:
    using render::TorvelStyleService::createLineStringStyle;
    using render::TorvelStyleService::createPointStyle;
    using render::TorvelStyleService::createTorvelPolygonStyle;
    using render::TorvelStyleService::createTorvelTextStyle;

    static TorvelStyleServiceImpl &instance();

    std::shared_ptr<render::PointStyle> createPointStyle(const QFont &font, const QChar &symbol, const QColor &color,
                                                         double rotation, bool shadow,
                                                         render::FontStyleData::OutlineType outline) override;
    std::shared_ptr<render::PointStyle> createPointStyle(int symbol, const QColor &color, int pointSize) override;
    std::shared_ptr<render::PointStyle> createPointStyle(const render::UnitSize &size, const QString &fileName,
                                                         const QColor &color, bool showBackground, bool applyColor,
                                                         bool showActualSize) override;
    std::shared_ptr<render::LineStringStyle> createLineStringStyle(int pattern, const QColor &color,
                                                                   const render::UnitValue &width) override;
    std::shared_ptr<render::PolygonFillStyle> createTorvelPolygonFillStyle(const render::FillStyleData &data) override;
    // The line values come before the fill values here, while defaultPolygonStyleData takes the
    // fill colour first. All of them are QColor, so a swapped call still compiles.
    std::shared_ptr<render::PolygonStyle> createTorvelPolygonStyle(int linePattern, const QColor &lineColor,
                                                                   const render::UnitValue &width, int fillPattern,
                                                                   const QColor &fillColor, const QColor &bgColor) override;
    std::shared_ptr<render::TextStyle> createTorvelTextStyle(const QFont &font, const QColor &color, const QColor &bgColor,
                                                             render::TextRenderer::BackgroundType background,
                                                             render::TextRenderer::LineSpace lineSpace,
                                                             std::shared_ptr<render::LineStringStyle> calloutLine,
                                                             Qt::AlignmentFlag alignment, bool letterSpacing,
                                                             bool capitals, const QColor &shadowColor,
                                                             bool underline) override;
    std::shared_ptr<render::TextStyle> createTorvelTextStyleSimple() override;
    std::shared_ptr<render::CollectionStyle> createTorvelCollection() override;
    QString stringFromStyle(const render::StylePtr &style, const render::StyleTranslationRules &rules) override;
    render::FontStyleData createFontData(std::shared_ptr<render::PointStyle> style) override;
    render::PictureData createPictureData(std::shared_ptr<render::PointStyle> style) override;
    render::SymbolData createSymbolData(std::shared_ptr<render::PointStyle> style) override;
    render::LineStyleData createLineStyleData(std::shared_ptr<render::LineStringStyle> style) override;
    render::FillStyleData createFillStyleData(std::shared_ptr<render::PolygonFillStyle> style) override;
    // Takes the base Style, as createTextStyleData does, so the compiler does not check that an
    // area style is passed; the kind can only be found at run time.
    render::PolygonStyleData createPolygonStyleData(std::shared_ptr<render::Style> style) override;
    render::TextStyleData createTextStyleData(std::shared_ptr<render::Style> style) override;
    render::FontStyleData defaultFontStyleData(const QColor &color) override;
    render::LineStyleData defaultLineStyleData(const QColor &color) override;
    render::FillStyleData defaultFillStyleData(const QColor &color) override;
    render::PolygonStyleData defaultPolygonStyleData(const QColor &fillColor, const QColor &lineColor) override;
    std::shared_ptr<render::PolygonFillStyle> createPolygonFillStyle(int pattern, const QColor &color,
                                                                     const QColor &bgColor) override;

    // The record of text style data; end type and font size do not travel.
    render::TextStyleData textStyleDataFromMITextStyleData(const TorvelTextStyleData &data);

protected:
    // Protected, so outside code cannot call it on this type; stringFromStyle is the public method
    // for the opposite direction.
    render::StylePtr styleFromStringImpl(const QString &text, const render::StyleTranslationRules &rules) override;
};

// Walks a polyline (at least two points) forward by length.
class PolygonIterator
{
public:
    // The polyline is held by pointer and must outlive the iterator. Lengths count from the
    // polyline's start and should be asked for in rising order: with segments of 10 and 5, length
    // 12 lies 2 into the second segment, and asking for 4 after that gives the second segment's
    // start.
    explicit PolygonIterator(const QPolygonF &polygon);

    // To the next segment; nothing on the last one.
    void stepNext();
    // The point `length` along the polyline; a length before the current
    // segment gives its start, one beyond the end the last point.
    QPointF pointAtLength(double length);

    // The current segment runs from this point to the next.
    const QPointF *currentPoint() const { return m_currentPoint; }
    double passedLength() const { return m_passedLength; }

private:
    bool isLastSegment() const;
    double segmentLength() const;

    const QPolygonF *m_polygon;
    // Points into the polyline's own storage, so adding or removing points during a walk can leave
    // it dangling.
    const QPointF *m_currentPoint;
    double m_passedLength = 0.0;
};

} // namespace norvia
