#pragma once
// The geometry of a text object: a string in a turned rectangle (the text
// box) with an optional callout line to a line end point.
//
// The box is the base line p0 -> p1 and a signed proportion k (width over
// height): the height offset v = ((p1.y - p0.y) / k, (p0.x - p1.x) / k) is
// perpendicular to the base line, and the box is p0, p1, p1 + v, p0 + v.
// With y up, k > 0 puts the box on the clockwise side of the base line.

#include <norvia/tab/geometry/TextSizeSource.h>

#include <norvia/geometry/RectRotated.h>
#include <norvia/geometry/Surface.h>

#include <QTransform>

#include <array>

namespace norvia::geometry {

class TextImpl : public ApproximableSurface
{
public:
    enum PointIndex { BottomLeft = 0, BottomRight = 1, LineEndPoint = 2, TopLeft = 3, TopRight = 4, Center = 5 };
    // What the line end does when the text moves, turns or is transformed.
    enum TransformRule { TransformCallout = 0, KeepCallout = 1, TransformInnerCallout = 2 };
    // AsGiven: the points give the box; ByStyle: the box gets the natural
    // aspect of the text in the style.
    enum DefineRule { AsGiven = 0, ByStyle = 1 };

    // The natural sizes are taken at these font sizes.
    static constexpr double PlacingFontSize = 16;
    static constexpr double FittingFontSize = 72;

    explicit TextImpl(cs::CoordSystemPtr cs);
    // The text is stored as given (no character filter); the default style sizes it.
    TextImpl(cs::CoordSystemPtr cs, const QString &text, const QPointF &point);
    TextImpl(cs::CoordSystemPtr cs, const QString &text, const QPointF &point, const TextSizeSource &style);
    TextImpl(cs::CoordSystemPtr cs, const QVector<QPointF> &points, const TextSizeSource &style, const QString &text);
    TextImpl(cs::CoordSystemPtr cs, const QVector<QPointF> &points, const QString &text);

    QString class_id() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    QRectF boundingRect() const override;
    bool isGeometryEqual(const Geometry &other) const override;
    bool calcCentroid(QPointF &point) const override;
    QString name() const override;
    QString carriedText() const override;
    GeometryUPtr translated(double dx, double dy) const override;
    void accept(VisitorBase &visitor) const override;
    GeosGeometryPtr convertToGEOSGeometry() const override;
    // The box becomes the minimum turned rectangle of g; text and line end stay.
    void initCoordFromGEOS(const GEOSGeom_t *g) override;
    double area(const PolygonAreaCalculator &calc) const override;
    double perimeter(const DistanceCalculator &calc) const override;
    std::pair<double, double> areaPerimeter(const PolygonMetricsCalculator &calc) const override;
    std::vector<std::unique_ptr<PolygonImpl>> approximate(const QSizeF &size) const override;

    bool isEqual(const TextImpl &other) const;

    // Points and measures.
    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = castText(text); }
    // Drops the control characters except line feeds; a tab becomes a space.
    static QString castText(const QString &text);
    QPointF startPoint() const { return m_start; }
    QPointF rotationPoint() const { return m_start; }
    QPointF bottomLeft() const { return m_start; }
    QPointF bottomRight() const { return m_bottomRight; }
    QPointF topLeft() const { return m_start + heightOffset(); }
    QPointF topRight() const { return m_bottomRight + heightOffset(); }
    QPointF center() const;
    QPointF lineEndPoint() const { return m_lineEnd; }
    void setLineEndPoint(const QPointF &point) { m_lineEnd = point; }
    // Any other index gives the start point.
    QPointF at(int index) const;
    double proportion() const { return m_proportion; }
    // The proportion is finite, not NaN and not below the smallest normal double.
    bool isHeightValid() const;
    bool isMirrored() const;
    // +1 when p0 + v, p0, p1 turn clockwise (y up) or lie in a line, else -1.
    int orientationSign() const;
    double width() const;
    double height() const;
    QSizeF textSize() const { return QSizeF(width(), height()); }
    double diagonal() const;
    // The direction of the base line: degrees in [0, 360), and radians.
    double angle() const;
    double angleRadians() const;
    // [p0 + v, p0, p1].
    RectRotated rotatedRect() const;
    // The closed ring p0, p1, p1 + v, p0 + v, p0.
    QVector<QPointF> toVector() const;
    bool isInnerCallout() const;
    bool isExternalCallout() const { return !isInnerCallout(); }
    bool isDegenerated() const;
    bool needTransformCallout(TransformRule rule) const;

    // Placing and sizing.
    void setByStyle(const TextSizeSource &style, const QPointF &point, double angle);
    void defineByPoint(const QPointF &point, const TextSizeSource &style);
    void defineByPoint(const QPointF &point);
    void defineByPointsPair(const QPointF &a, const QPointF &b, const TextSizeSource &style);
    QSizeF defineByPointsImpl(const std::array<QPointF, 3> &a);
    // a[0] starts the base line towards a[1], the box lies towards a[2]; a
    // box that suits the text better turned runs from a[0] towards a[2].
    void defineByThreePoints(const std::array<QPointF, 3> &a, const TextSizeSource &style, DefineRule rule);
    void defineByPoints(const QVector<QPointF> &points, const TextSizeSource &style, DefineRule rule);
    // The box of the height turned by the angle whose bounding rectangle is
    // mbr, starting at its top left corner (before turning), k > 0.
    void defineByMBR(const QRectF &mbr, double angleDegrees, double height);
    void setBoundingRect(double x1, double y1, double x2, double y2, double angle);
    void setBoundingRect(const QRectF &r, double angle);
    void setToggledRect(double x1, double y1, double x2, double y2, double angle);
    void setToggledRect(const QRectF &r, double angle);
    void setTextSize(const QSizeF &size);
    void toggleOrientation();
    // The box stays; the base line moves to the opposite edge.
    void flip();

    // Moving and turning.
    void shift(const QPointF &d, TransformRule rule);
    void setStartPoint(const QPointF &point, TransformRule rule);
    std::unique_ptr<TextImpl> translateImpl(const QPointF &d, TransformRule rule) const;
    // By `angle` degrees about the start point.
    void rotate(double angle, TransformRule rule);
    void addAngle(double delta, TransformRule rule);
    void setAngle(double angle, TransformRule rule);
    // Sets one measure of the box to x while a point or edge stays.
    void scale(PointIndex a, PointIndex b, double x);
    void scale(RectRotated::Index a, RectRotated::Index b, double x);
    std::unique_ptr<TextImpl> transformImpl(const Transform &t, TransformRule rule) const;
    // A copy shrunk to the natural aspect of the text in the style.
    std::unique_ptr<TextImpl> fitToStyle(const TextSizeSource &style) const;

    // Maps a laid-out text rectangle (corner s1, along s2, across s0) into
    // the largest rectangle of its aspect in the box at p0; never reflects.
    QTransform makeTransform(const RectRotated &source, bool *ok) const;
    QTransform makeTransform(const QRectF &rect, bool *ok) const;

protected:
    GeometryUPtr transformed_impl(const Transform &transform) const override;
    void copyFrom_impl(GeometryUPtr other) override;
    TextImpl *unmanaged_clone() const override;

private:
    QPointF heightOffset() const;
    void placeAtNaturalSize(const TextSizeSource &style, const QPointF &point);

    QPointF m_start;
    QPointF m_bottomRight;
    QPointF m_lineEnd;
    double m_proportion = 0;
    QString m_text;
};

} // namespace norvia::geometry
