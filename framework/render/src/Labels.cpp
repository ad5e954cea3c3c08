/*
 * Packs label settings into 64-bit words, keeps custom labels per layer and feature, and places
 * and paints label candidates. Candidates are gathered layer by layer through beginLayer and add;
 * place then walks the layers backwards, so the layer begun last claims its room first. For each
 * candidate it builds a pixel font, computes a rectangle, tests it against those already placed
 * and either draws the label or drops it. The growing list of placed rectangles is what makes one
 * label's fate depend on those before it.
 */
#include <norvia/render/Labels.h>

#include <norvia/render/MapContext.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace norvia::render {

namespace {

// The value is shifted into place and cut by the mask, so surplus high bits can't spill into a
// neighbouring field. bits must stay below 64, since the shift that builds the mask would
// otherwise be undefined. With first 28 and bits 7 the mask covers bits 28 to 34.
void setBits(quint64 &word, int first, int bits, quint64 value)
{
    const quint64 mask = ((quint64(1) << bits) - 1) << first;
    word = (word & ~mask) | ((value << first) & mask);
}

// Bits of each section's anchor edges and offsets; -1 where a section has none.
struct SectionBits
{
    int edges;
    int x;
    int y;
};

// An edges field takes four bits, enough for the Qt::Edge flags 1, 2, 4 and 8, and an offset takes
// OffsetBits. The starts must keep at least that distance: the point's x offset fills bits 21 to
// 27 and its y offset begins at 28.
SectionBits sectionBits(LabelSection section)
{
    switch (section) {
    case LabelSection::Point:
        return {0, 21, 28};
    case LabelSection::Line:
        return {4, -1, 35};
    case LabelSection::Area:
        break;
    }
    return {8, 42, 49};
}

// Seven bits hold 0 to 127. A larger number would lose its high bits in setBits, which is why the
// setters clamp to MaxOffset first.
constexpr int OffsetBits = 7;
constexpr double PointsPerInch = 72.0;

} // namespace

LabelPlacementPolicy::LabelPlacementPolicy()
{
    setVisibleInCollection(EveryMask, true);
    setClipPolicy(ClipPolicy::ClipSkip);
    setOverhang(0);
}

void LabelPlacementPolicy::setField(int first, int bits, quint64 value)
{
    setBits(m_word, first, bits, value);
}

// The bias shifts the percentage into the range of an unsigned field. The sum is then clamped to
// 0..511, what nine bits can hold, so an extreme overhang sticks at the end of the range instead
// of wrapping round.
void LabelPlacementPolicy::setOverhang(int overhangPercent)
{
    setField(26, 9, quint64(qBound(0, overhangPercent + OverhangBias, 511)));
}

void LabelPlacementPolicy::setClipPolicy(ClipPolicy policy)
{
    for (const ClipSection section : {ClipSection::ClipSectionArea, ClipSection::ClipSectionCurve, ClipSection::ClipSectionCollection})
        setClipPolicy(section, policy);
}

// Reads the three section bits, sets or clears those in the mask and writes all three back, so
// sections outside the mask keep their state.
void LabelPlacementPolicy::setVisibleInCollection(LabelSectionMask mask, bool visible)
{
    const quint64 current = field(0, 3);
    setField(0, 3, visible ? current | quint64(mask) : current & ~quint64(mask));
}

// One comparison of the word covers all the packed fields. The zoom constraints live outside it
// and are compared one by one, so a member added outside the word needs its own comparison here.
bool LabelPlacementPolicy::isEqual(const LabelPlacementPolicy &other) const
{
    return m_word == other.m_word && m_constraints.enabled() == other.m_constraints.enabled()
           && m_constraints.zoomMin() == other.m_constraints.zoomMin()
           && m_constraints.zoomMax() == other.m_constraints.zoomMax();
}

LabelLayout::LabelLayout()
{
    // Point labels to the right of their point, line labels above their line, area labels on their centre.
    setAnchorEdges(LabelSection::Point, Qt::RightEdge);
    setXOffset(LabelSection::Point, 2);
    setYOffset(LabelSection::Point, 2);
    setAnchorEdges(LabelSection::Line, Qt::TopEdge);
    setYOffset(LabelSection::Line, 2);
    setXOffset(LabelSection::Area, 2);
    setYOffset(LabelSection::Area, 2);
}

void LabelLayout::setField(int first, int bits, quint64 value)
{
    setBits(m_word, first, bits, value);
}

Qt::Edges LabelLayout::anchorEdges(LabelSection section) const
{
    return Qt::Edges(int(field(sectionBits(section).edges, 4)));
}

void LabelLayout::setAnchorEdges(LabelSection section, Qt::Edges edges)
{
    setField(sectionBits(section).edges, 4, quint64(int(edges)));
}

// Lines have no x field: their offset reads as 0, and setXOffset ignores a value given for them.
int LabelLayout::xOffset(LabelSection section) const
{
    const int at = sectionBits(section).x;
    return at < 0 ? 0 : int(field(at, OffsetBits));
}

void LabelLayout::setXOffset(LabelSection section, int offset)
{
    if (const int at = sectionBits(section).x; at >= 0)
        setField(at, OffsetBits, quint64(qBound(0, offset, MaxOffset)));
}

int LabelLayout::yOffset(LabelSection section) const
{
    return int(field(sectionBits(section).y, OffsetBits));
}

// A negative offset is stored as 0. Offsets are distances without a sign; textRect takes the
// direction from the anchor edges.
void LabelLayout::setYOffset(LabelSection section, int offset)
{
    setField(sectionBits(section).y, OffsetBits, quint64(qBound(0, offset, MaxOffset)));
}

namespace {

// Ids are keyed by their text, so the number 7 and the string "7" name the same label. The id
// itself is stored beside the properties, which lets ids() hand it back with its own type.
QString idKey(const QVariant &id)
{
    return id.toString();
}

} // namespace

void FeatureLabelContainer::insert(const Layer *layer, const QVariant &id, const LabelProperties &properties)
{
    m_labels[layer].insert(idKey(id), {id, properties});
}

// The layer's entry goes with its last label, so that layers() doesn't report a layer whose labels
// have all been removed.
void FeatureLabelContainer::remove(const Layer *layer, const QVariant &id)
{
    auto found = m_labels.find(layer);
    if (found == m_labels.end())
        return;
    found->remove(idKey(id));
    if (found->isEmpty())
        m_labels.erase(found);
}

bool FeatureLabelContainer::contains(const Layer *layer, const QVariant &id) const
{
    // value() yields an empty set for an unknown layer, where operator[] would add an entry for
    // it.
    return m_labels.value(layer).contains(idKey(id));
}

LabelProperties FeatureLabelContainer::value(const Layer *layer, const QVariant &id, const LabelProperties &defaults) const
{
    const auto labels = m_labels.value(layer);
    const auto found = labels.find(idKey(id));
    return found == labels.end() ? defaults : found->second;
}

QList<QVariant> FeatureLabelContainer::ids(const Layer *layer) const
{
    QList<QVariant> result;
    for (const auto &label : m_labels.value(layer))
        result.append(label.first);
    return result;
}

QList<const Layer *> FeatureLabelContainer::layers() const
{
    return m_labels.keys();
}

// Moves the labels' keys from one set of layers to another, as when a map is copied. Labels of a
// layer without a counterpart are left out of the result.
FeatureLabelContainer FeatureLabelContainer::remapped(const QHash<const Layer *, const Layer *> &layers) const
{
    FeatureLabelContainer result;
    for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it)
        if (const Layer *to = layers.value(it.key()))
            result.m_labels.insert(to, it.value());
    return result;
}

void LabelPlacement::beginLayer()
{
    m_layers.append(QList<Candidate>());
}

// A candidate added before any beginLayer opens the first layer itself, because last() must not be
// called on an empty list.
void LabelPlacement::add(Candidate candidate)
{
    if (m_layers.isEmpty())
        beginLayer();
    m_layers.last().append(std::move(candidate));
}

// An edge names the side of the anchor on which the text lies. With neither or both edges of an
// axis set, the text is centred on that axis and its offset is unused. For a 40 by 10 text at
// (100, 50) with offset (2, 2), RightEdge gives left 102 and top 45, while TopEdge gives left 80
// and top 38.
QRectF LabelPlacement::textRect(const QSizeF &size, const QPointF &anchor, Qt::Edges edges, const QPointF &offset)
{
    double left = anchor.x() - size.width() / 2;
    if (edges.testFlag(Qt::RightEdge) != edges.testFlag(Qt::LeftEdge))
        left = edges.testFlag(Qt::RightEdge) ? anchor.x() + offset.x() : anchor.x() - offset.x() - size.width();
    double top = anchor.y() - size.height() / 2;
    if (edges.testFlag(Qt::BottomEdge) != edges.testFlag(Qt::TopEdge))
        top = edges.testFlag(Qt::BottomEdge) ? anchor.y() + offset.y() : anchor.y() - offset.y() - size.height();
    return QRectF(QPointF(left, top), size);
}

namespace {

using Algorithm = LabelPlacementPolicy::LabelingAlgorithmType;

// The positions tried after the layout's own when a label may move.
const Qt::Edges OtherPositions[] = {
    Qt::RightEdge,
    Qt::TopEdge | Qt::RightEdge,
    Qt::TopEdge,
    Qt::TopEdge | Qt::LeftEdge,
    Qt::LeftEdge,
    Qt::BottomEdge | Qt::LeftEdge,
    Qt::BottomEdge,
    Qt::BottomEdge | Qt::RightEdge,
    Qt::Edges(),
};

// A font set in pixels has no point size, so its pixels are read as those of a 96 dpi screen: 16
// pixels make 12 points, which become 32 pixels at 192 dpi. The result is at least 1, as Qt
// rejects a pixel size of 0.
QFont pixelFont(const TextRenderer &renderer, double dpi)
{
    QFont font = renderer.font();
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * PointsPerInch / 96.0;
    font.setPixelSize(std::max(1, int(std::lround(points * dpi / PointsPerInch))));
    return font;
}

// Rectangles that merely share an edge don't intersect, so labels may touch.
bool overlapsAny(const QRectF &rect, const QList<QRectF> &placed)
{
    for (const QRectF &other : placed)
        if (other.intersects(rect))
            return true;
    return false;
}

// The device rectangle a label covers once turned by its angle about its anchor.
QRectF covered(const QRectF &rect, const QPointF &anchor, double angle)
{
    if (angle == 0.0)
        return rect;
    // QPainter turns clockwise for positive angles, so the minus sign makes a positive label angle
    // turn counterclockwise. The steps must match those in drawLabel, or the room reserved would
    // differ from the room painted. mapRect returns the upright bounding box: a 40 by 10 label
    // centred on its anchor and turned by 90 degrees covers 10 by 40.
    QTransform turn;
    turn.translate(anchor.x(), anchor.y());
    turn.rotate(-angle);
    turn.translate(-anchor.x(), -anchor.y());
    return turn.mapRect(rect);
}

void drawLabel(QPainter &painter, const LabelPlacement::Candidate &label, const QFont &font, const QRectF &rect,
               double ascent)
{
    painter.save();
    painter.setOpacity(painter.opacity() * label.opacity);
    if (label.angle != 0.0) {
        painter.translate(label.anchor);
        painter.rotate(-label.angle);
        painter.translate(-label.anchor);
    }
    QPainterPath path;
    // addText expects the baseline, which lies one ascent below the top of the rectangle. Having
    // the text as a path lets shadow, halo and fill share the same outline.
    path.addText(QPointF(rect.left(), rect.top() + ascent), font, label.text);
    const TextRenderer &renderer = label.renderer;
    QColor background;
    const TextRenderer::BackgroundType effect = renderer.textEffect(&background);
    painter.setPen(Qt::NoPen);
    if (effect == TextRenderer::Box)
        painter.fillRect(rect.adjusted(-2, -1, 2, 1), background);
    if (renderer.hasShadow())
        painter.fillPath(path.translated(renderer.getShadowOffset(QFontMetricsF(font))), renderer.shadowColor());
    // The pen is centred on the outline, so half of it falls inside the glyphs. Doubling the width
    // leaves the full halo visible outside, and the text must be filled afterwards to cover the
    // inner half.
    if (effect == TextRenderer::Halo)
        painter.strokePath(path, QPen(background, std::max(1.0, renderer.pixelHaloWidth(rect.height())) * 2, Qt::SolidLine,
                                      Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, renderer.color());
    painter.restore();
}

// The line starts at the point of the rectangle nearest to the feature, found by clamping each
// coordinate. For a rectangle from (100, 50) to (140, 60) and a feature at (80, 55) it starts at
// (100, 55). A feature under the label gets no line.
void drawCallout(QPainter &painter, const LabelPlacement::Candidate &label, const QRectF &rect)
{
    if (label.callout.endType() == Callout::NoLine || rect.contains(label.featureAnchor))
        return;
    const QPointF from(qBound(rect.left(), label.featureAnchor.x(), rect.right()),
                       qBound(rect.top(), label.featureAnchor.y(), rect.bottom()));
    painter.save();
    painter.setPen(QPen(label.renderer.color(), 1));
    painter.drawLine(from, label.featureAnchor);
    painter.restore();
}

} // namespace

// Returns the covered device rectangles in drawing order. Without a painter nothing is placed and
// the list is empty. Cancellation is checked between layers, so a layer once begun is finished.
QList<QRectF> LabelPlacement::place(const MapContext &ctx)
{
    QList<QRectF> placed;
    QPainter *painter = ctx.painter();
    if (!painter)
        return placed;
    const double dpi = ctx.dpi() > 0 ? ctx.dpi() : 96.0;
    const double pointToPixel = dpi / PointsPerInch;
    // The top layer's labels come first; custom labels go where the user put them.
    for (auto layer = m_layers.crbegin(); layer != m_layers.crend() && !ctx.isCanceled(); ++layer) {
        for (const Candidate &label : *layer) {
            if (label.text.isEmpty())
                continue;
            const QFont font = pixelFont(label.renderer, dpi);
            const QFontMetricsF metrics(font);
            const QSizeF size(metrics.horizontalAdvance(label.text), metrics.height());
            // Layout offsets are in points; 2 points are about 2.7 pixels at 96 dpi.
            const QPointF offset(label.layout.xOffset(label.section) * pointToPixel,
                                 label.layout.yOffset(label.section) * pointToPixel);
            const Qt::Edges own = label.layout.anchorEdges(label.section);
            QRectF rect = textRect(size, label.anchor, own, offset);
            // Custom labels and those that allow overlap skip the test, yet their rectangles are
            // recorded below and can push out later labels.
            bool fits = label.custom || label.overlap == Algorithm::AllowOverlap
                        || !overlapsAny(covered(rect, label.anchor, label.angle), placed);
            // The first free position wins and leaves its rectangle in rect for drawing. With
            // other overlap settings, or when no position is free, the label is dropped and
            // reserves no room.
            if (!fits && label.overlap == Algorithm::TryOtherPosition)
                for (const Qt::Edges edges : OtherPositions) {
                    rect = textRect(size, label.anchor, edges, offset);
                    if ((fits = !overlapsAny(covered(rect, label.anchor, label.angle), placed)))
                        break;
                }
            if (!fits)
                continue;
            if (label.custom)
                drawCallout(*painter, label, rect);
            drawLabel(*painter, label, font, rect, metrics.ascent());
            placed.append(covered(rect, label.anchor, label.angle));
        }
    }
    return placed;
}

} // namespace norvia::render
