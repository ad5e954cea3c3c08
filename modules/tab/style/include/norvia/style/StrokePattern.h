#pragma once
// Composite line symbols: a main line with its outline, begin and end
// markers and a marker repeated along the line. Lengths count in style
// width units (the width of the line style that draws the pattern); only
// the main line's dash lengths count in pen widths.

#include <norvia/render/Units.h>

#include <QColor>
#include <QFlags>
#include <QPainterPath>
#include <QString>
#include <QVector>

#include <memory>

namespace norvia::serialization {
class InputArchive;
class OutputArchive;
} // namespace norvia::serialization

namespace norvia {

// What every component carries. A positive offset moves the component to
// the left of the drawing direction (upwards for a line running left to
// right on the screen).
struct BaseStrokePatternAttributes
{
    BaseStrokePatternAttributes();

    double offset;
    // Factor on the style width, used with useStyleWidth.
    double baseWidth;
    // Used when useStyleColor is clear.
    QColor defaultColor;
    // Used when useStyleWidth is clear.
    render::UnitValue defaultWidth;
    // Multiplied into the painter's opacity while the component draws.
    double opacity;
    Qt::PenJoinStyle joinStyle : 9;
    Qt::PenCapStyle capStyle : 6;
    bool enabled : 1;
    bool useStyleColor : 1;
    bool useStyleWidth : 1;
};

// The outline around the main line's shape; its widths give the outline pen.
struct Outline : BaseStrokePatternAttributes
{
};

struct Line : BaseStrokePatternAttributes
{
    // Alternating dash and gap lengths in pen widths; empty: solid.
    QVector<double> dashPattern;
    double dashOffset = 0;
    Outline outline;
};

// A figure around its anchor (0, 0), x along the line and y across it. The
// path's fill rule is the fill switch: WindingFill filled, OddEvenFill not.
struct Marker : BaseStrokePatternAttributes
{
    void enableFill(bool fill);
    Qt::BrushStyle brushStyle() const;

    QPainterPath path;
};

struct ContinuousMarker : Marker
{
    // Gaps between consecutive markers in style width units, used in turn.
    QVector<double> dashPattern;
    double dashOffset = 0;
    // Bend every marker along the curve instead of placing it rigidly.
    bool bend = false;
};

class StrokePattern
{
public:
    enum PatternType {
        MarkerType = 8,
        BeginMarkerType = MarkerType | 1,
        EndMarkerType = MarkerType | 2,
        ContinuousMarkerType = MarkerType | 4,
        LineType = 16,
        OutlineType = 32
    };
    Q_DECLARE_FLAGS(PatternTypes, PatternType)

    // Four fresh disabled components; the line is the current attribute.
    StrokePattern();
    // A deep copy sharing nothing with the source.
    StrokePattern(const StrokePattern &other);
    StrokePattern &operator=(const StrokePattern &) = delete;

    std::shared_ptr<Line> line;
    std::shared_ptr<Marker> beginMarker;
    std::shared_ptr<Marker> endMarker;
    std::shared_ptr<ContinuousMarker> continuousMarker;

    PatternTypes type() const { return m_type; }
    void setType(PatternTypes type) { m_type = type; }

    std::shared_ptr<BaseStrokePatternAttributes> &currentAttr() { return m_currentAttr; }
    const std::shared_ptr<BaseStrokePatternAttributes> &currentAttr() const { return m_currentAttr; }
    // Also sets the type from the enabled components when they name one.
    void setCurrentAttr(const std::shared_ptr<BaseStrokePatternAttributes> &attr);

    // The current attribute's offset; 0 without one.
    double offset() const;
    // How far the pattern reaches from the centre line, in style width units.
    double extension() const;

private:
    PatternTypes m_type = LineType;
    std::shared_ptr<BaseStrokePatternAttributes> m_currentAttr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(StrokePattern::PatternTypes)

void disableAll(StrokePattern &pattern);
// 16, 9, 10 or 12 for the first enabled of line, begin, end and continuous
// marker; 0 when none is.
StrokePattern::PatternTypes typeByPattern(const StrokePattern &pattern);
// The first enabled component (line, begin, end, continuous marker), or null.
std::shared_ptr<BaseStrokePatternAttributes> choseCurrentAttrIfEnable(StrokePattern &pattern);
QString stringFromPatternType(StrokePattern::PatternTypes type);

// "M x y L x y ..." with five significant digits; a text that does not read
// gives an empty path.
QString pathToText(const QPainterPath &path);
QPainterPath pathFromText(const QString &text);

void save(serialization::OutputArchive &archive, const BaseStrokePatternAttributes &attributes, unsigned short version);
void load(serialization::InputArchive &archive, BaseStrokePatternAttributes &attributes, unsigned short version);
void save(serialization::OutputArchive &archive, const Outline &outline, unsigned short version);
void load(serialization::InputArchive &archive, Outline &outline, unsigned short version);
void save(serialization::OutputArchive &archive, const Line &line, unsigned short version);
void load(serialization::InputArchive &archive, Line &line, unsigned short version);
void save(serialization::OutputArchive &archive, const Marker &marker, unsigned short version);
void load(serialization::InputArchive &archive, Marker &marker, unsigned short version);
void save(serialization::OutputArchive &archive, const ContinuousMarker &marker, unsigned short version);
void load(serialization::InputArchive &archive, ContinuousMarker &marker, unsigned short version);
void save(serialization::OutputArchive &archive, const StrokePattern &pattern, unsigned short version);
void load(serialization::InputArchive &archive, StrokePattern &pattern, unsigned short version);

} // namespace norvia
