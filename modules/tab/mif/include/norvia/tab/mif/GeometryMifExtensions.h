#pragma once
// The MIF object clauses of the TAB family's geometry kinds: Rect,
// Roundrect, Ellipse and Circle, Arc, and Text with its Label, Angle,
// Spacing and Justify sub-clauses.

#include <norvia/mif/MifExtension.h>
#include <norvia/mif/MifParser.h>
#include <norvia/render/Callout.h>
#include <norvia/render/PolygonStyle.h>

namespace norvia::geometry {

// Word readers of the text sub-clauses: the value of the word the text
// starts with (case ignored), or an invalid value.
QVariant readJustify(QStringView &text, const MifParser &parser, const MifSetup &setup);   // unsigned int
QVariant readLabelLineType(QStringView &text, const MifParser &parser, const MifSetup &setup); // int
QVariant readLabelLineWord(QStringView &text, const MifParser &parser, const MifSetup &setup); // true
// A line spacing 1, 1.5 or 2 as the code 0, 1 or 2 (unsigned char).
QVariant readSpacing(QStringView &text, const MifParser &parser, const MifSetup &setup);

// The polygon style of a pen clause and a brush clause in either order;
// empty unless both are given.
std::shared_ptr<render::PolygonStyleImpl> makePolygonStyle(const QVariant &p, const QVariant &q);

// A text's label line between the Label sub-clause and its text clause.
class MifCallout : public serialization::Serializable, public render::Callout
{
public:
    MifCallout() = default;
    MifCallout(std::shared_ptr<render::LineStringStyle> lineStyle, EndType endType, const QPointF &lineEndPoint)
        : Callout(std::move(lineStyle), endType), m_lineEndPoint(lineEndPoint) {}

    QString class_id() const override;
    std::shared_ptr<MifCallout> clone() const;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

    QPointF lineEndPoint() const { return m_lineEndPoint; }
    void setLineEndPoint(const QPointF &point) { m_lineEndPoint = point; }

private:
    QPointF m_lineEndPoint;
};

class GeometryMifExtension : public MifExtension
{
    Q_OBJECT
public:
    using MifExtension::MifExtension;

protected:
    // Every keyword gets an equal program of its own in trie 0.
    void enter(MifTries &tries, std::initializer_list<const char *> keywords, const MifProgram &program) const;
};

class RectangleMifExtension : public GeometryMifExtension
{
    Q_OBJECT
public:
    using GeometryMifExtension::GeometryMifExtension;
    QStringList fillTrie(MifTries &tries) const override;
    SerializableArray cast(const QList<QVariant> &values) const override;
    MifTokens serialize(const SerializableArray &objects, const MifSetup &setup) const override;
};

// The fifth and sixth numbers are the corner diameters.
class RoundRectangleMifExtension : public GeometryMifExtension
{
    Q_OBJECT
public:
    using GeometryMifExtension::GeometryMifExtension;
    QStringList fillTrie(MifTries &tries) const override;
    SerializableArray cast(const QList<QVariant> &values) const override;
    MifTokens serialize(const SerializableArray &objects, const MifSetup &setup) const override;
};

// Ellipse and Circle; a circle is written as an ellipse.
class EllipseMifExtension : public GeometryMifExtension
{
    Q_OBJECT
public:
    using GeometryMifExtension::GeometryMifExtension;
    QStringList fillTrie(MifTries &tries) const override;
    SerializableArray cast(const QList<QVariant> &values) const override;
    MifTokens serialize(const SerializableArray &objects, const MifSetup &setup) const override;
};

class ArcMifExtension : public GeometryMifExtension
{
    Q_OBJECT
public:
    using GeometryMifExtension::GeometryMifExtension;
    QStringList fillTrie(MifTries &tries) const override;
    SerializableArray cast(const QList<QVariant> &values) const override;
    MifTokens serialize(const SerializableArray &objects, const MifSetup &setup) const override;
};

// The rectangle of a text clause is the bounding rectangle of the turned
// text box, whose height is the rectangle's height, as the MAP reader and
// GDAL read it.
class TextMifExtension : public GeometryMifExtension
{
    Q_OBJECT
public:
    using GeometryMifExtension::GeometryMifExtension;
    QStringList fillTrie(MifTries &tries) const override;
    SerializableArray cast(const QList<QVariant> &values) const override;
    MifTokens serialize(const SerializableArray &objects, const MifSetup &setup) const override;
};

} // namespace norvia::geometry
