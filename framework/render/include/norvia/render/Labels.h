#pragma once
// Labels of a layer's features: where they go (placement policy and
// layout), what a single feature's own label says (label properties, kept
// per layer and feature in a map's label container), and the placement of
// one drawing pass, which draws every layer's labels over all layers.

#include <norvia/geometry/Geometry.h>
#include <norvia/render/Callout.h>
#include <norvia/render/VisibilityConstraints.h>
#include <norvia/render/TextRenderer.h>

#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QVariant>

#include <optional>

namespace norvia::render {

class Layer;
class MapContext;

enum class LabelSection : int { Area = 0, Line = 1, Point = 2 };
enum LabelSectionMask : int { AreaMask = 1, LineMask = 2, PointMask = 4, EveryMask = 7 };

// Packed into one word as scripts see it, beside the labels' zoom range.
class LabelPlacementPolicy
{
public:
    enum class LabelingAlgorithmType : int {
        AllowOverlap = 0,
        DisallowOverlap = 1,
        TryOtherPosition = 2,
        LabelingAlgorithmCount = 3,
        LabelingAlgorithmLast = 2,
        LabelingAlgorithmDefault = 0
    };
    enum class ClipSection : int { ClipSectionArea = 0, ClipSectionCurve = 1, ClipSectionCollection = 2 };
    enum class ClipPolicy : int { ClipUse = 0, ClipSkip = 1 };
    enum class Duplicates : int { DuplicatesAllow = 0, DuplicatesInterLayer = 1, DuplicatesIntraLayer = 2, DuplicatesDisable = 3 };

    static constexpr int OverhangBias = 411;

    LabelPlacementPolicy();

    // The two bits as stored: a value past the enumeration reads back as it was given.
    int overlapBits() const { return int(field(35, 2)); }
    LabelingAlgorithmType overlap() const { return LabelingAlgorithmType(overlapBits() % 3); }
    void setOverlap(LabelingAlgorithmType type) { setOverlapBits(int(type)); }
    void setOverlapBits(int bits) { setField(35, 2, quint64(bits) & 3); }

    Duplicates getDuplicates() const { return Duplicates(field(5, 2)); }
    void setDuplicates(Duplicates value) { setField(5, 2, quint64(value)); }

    // In percent, -411 to 100.
    int overhang() const { return int(field(26, 9)) - OverhangBias; }
    void setOverhang(int overhangPercent);

    ClipPolicy clipPolicy(ClipSection section) const { return ClipPolicy(field(clipBit(section), 1)); }
    void setClipPolicy(ClipSection section, ClipPolicy policy) { setField(clipBit(section), 1, quint64(policy)); }
    void setClipPolicy(ClipPolicy policy);

    bool isVisibleInCollection(LabelSection section) const { return (field(0, 3) >> int(section)) & 1; }
    void setVisibleInCollection(LabelSectionMask mask, bool visible);

    const VisibilityConstraints &visibilityConstraints() const { return m_constraints; }
    VisibilityConstraints &visibilityConstraints() { return m_constraints; }
    void setVisibilityConstraints(const VisibilityConstraints &constraints) { m_constraints = constraints; }
    // Whether labels show at the viewed width.
    bool isVisible(double zoom) const { return m_constraints.allows(zoom); }

    quint64 word() const { return m_word; }
    void setWord(quint64 word) { m_word = word; }

    bool isEqual(const LabelPlacementPolicy &other) const;
    bool operator==(const LabelPlacementPolicy &other) const { return isEqual(other); }

private:
    // Bit 23 the curve section's, 24 the area's, 25 the collection's.
    static int clipBit(ClipSection section)
    {
        return section == ClipSection::ClipSectionCurve ? 23 : section == ClipSection::ClipSectionArea ? 24 : 25;
    }
    quint64 field(int first, int bits) const { return (m_word >> first) & ((quint64(1) << bits) - 1); }
    void setField(int first, int bits, quint64 value);

    quint64 m_word = 0;
    VisibilityConstraints m_constraints;
};

// Where each section's labels sit against their anchor point, packed into one word.
class LabelLayout
{
public:
    static constexpr int MaxOffset = 100;

    LabelLayout();

    // The sides of the anchor the label lies on; no edge centres it.
    Qt::Edges anchorEdges(LabelSection section) const;
    void setAnchorEdges(LabelSection section, Qt::Edges edges);
    // In points, 0 to 100; line labels have no x offset.
    int xOffset(LabelSection section) const;
    void setXOffset(LabelSection section, int offset);
    int yOffset(LabelSection section) const;
    void setYOffset(LabelSection section, int offset);

    int linePosition() const { return int(field(12, 2)); }
    void setLinePosition(int position) { setField(12, 2, quint64(qBound(0, position, 2))); }
    int areaPosition() const { return int(field(14, 2)); }
    void setAreaPosition(int position) { setField(14, 2, quint64(position) & 3); }
    int areaInterior() const { return int(field(16, 1)); }
    void setAreaInterior(int interior) { setField(16, 1, quint64(interior) & 1); }
    int lineAlignment() const { return int(field(19, 2)); }
    void setLineAlignment(int mode) { setField(19, 2, quint64(mode) & 3); }
    int keepDirection() const { return int(field(56, 3)); }
    void setKeepDirection(int mode) { setField(56, 3, quint64(mode) & 7); }

    quint64 word() const { return m_word; }
    void setWord(quint64 word) { m_word = word; }
    bool operator==(const LabelLayout &other) const { return m_word == other.m_word; }

private:
    quint64 field(int first, int bits) const { return (m_word >> first) & ((quint64(1) << bits) - 1); }
    void setField(int first, int bits, quint64 value);

    quint64 m_word = 0;
};

// The text of a label and its angle in degrees.
class TextProperties
{
public:
    TextProperties() = default;
    TextProperties(const QString &text, double angle) : m_text(text), m_angle(angle) {}
    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    double angle() const { return m_angle; }
    void setAngle(double angle) { m_angle = angle; }
    bool operator==(const TextProperties &other) const { return m_text == other.m_text && m_angle == other.m_angle; }

private:
    QString m_text;
    double m_angle = 0.0;
};

// A label's layout, text, callout and position. A layer's properties hold
// one for all its labels; a custom label of a feature holds its own, whose
// text (when not empty) replaces the labelling value and whose position
// (a point, when set) replaces the anchor.
class LabelProperties
{
public:
    const LabelLayout &labelLayout() const { return m_layout; }
    LabelLayout &labelLayout() { return m_layout; }
    void setLabelLayout(const LabelLayout &layout) { m_layout = layout; }
    const TextProperties &textProperties() const { return m_text; }
    void setTextProperties(const TextProperties &text) { m_text = text; }
    const Callout &callout() const { return m_callout; }
    void setCallout(const Callout &callout) { m_callout = callout; }
    // A point geometry, or null.
    const geometry::GeometryConstPtr &position() const { return m_position; }
    void setPosition(geometry::GeometryConstPtr position) { m_position = std::move(position); }

private:
    LabelLayout m_layout;
    TextProperties m_text;
    Callout m_callout;
    geometry::GeometryConstPtr m_position;
};

// The custom labels of a map, by layer and feature id. A value: a drawing
// pass takes a copy.
class FeatureLabelContainer
{
public:
    void insert(const Layer *layer, const QVariant &id, const LabelProperties &properties);
    void remove(const Layer *layer, const QVariant &id);
    void removeLayer(const Layer *layer) { m_labels.remove(layer); }
    bool contains(const Layer *layer, const QVariant &id) const;
    LabelProperties value(const Layer *layer, const QVariant &id, const LabelProperties &defaults = {}) const;
    // Every id of the layer with a custom label.
    QList<QVariant> ids(const Layer *layer) const;
    QList<const Layer *> layers() const;
    bool isEmpty() const { return m_labels.isEmpty(); }
    void clear() { m_labels.clear(); }
    // The labels of each layer under the layer it maps to; those of other layers are left out.
    FeatureLabelContainer remapped(const QHash<const Layer *, const Layer *> &layers) const;

private:
    QHash<const Layer *, QHash<QString, QPair<QVariant, LabelProperties>>> m_labels;
};

// The labels of one pass: layers hand in their features' labels while they
// draw, in drawing order; place() then puts them over the picture, those of
// the top layer first, each by its layer's overlap rule.
class LabelPlacement
{
public:
    struct Candidate
    {
        QString text;
        QPointF anchor;          // device
        QPointF featureAnchor;   // device; where a callout of a moved label points
        LabelSection section = LabelSection::Point;
        TextRenderer renderer;
        LabelLayout layout;
        LabelPlacementPolicy::LabelingAlgorithmType overlap = LabelPlacementPolicy::LabelingAlgorithmType::AllowOverlap;
        double angle = 0.0;
        double opacity = 1.0;
        bool custom = false;
        Callout callout;
    };

    // Layers call it in drawing order (bottom first).
    void beginLayer();
    void add(Candidate candidate);
    // Draws the labels; returns the device rectangles of those placed.
    QList<QRectF> place(const MapContext &ctx);

    // The rectangle of a label's text at the anchor for the edges, device pixels.
    static QRectF textRect(const QSizeF &size, const QPointF &anchor, Qt::Edges edges, const QPointF &offset);

private:
    QList<QList<Candidate>> m_layers;
};

} // namespace norvia::render
