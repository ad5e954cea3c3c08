/*
 * Wraps render styles for scripts: it creates pens, brushes, points and texts, converts styles to
 * and from text, and edits their properties. Creation goes through the shared Torvel style
 * service, with the scripts' plain integers unpacked into fonts, widths and flags. The property
 * accessors cast the held style to the concrete class on each call and change that object in
 * place, so others holding the same style see the edit. The exception is set_pen, which swaps in a
 * new style when the old one is a bare fill.
 */
#include <norvia/python/style/ShadowStyle.h>

#include <norvia/ServiceLocator.h>
#include <norvia/python/CallWithTrace.h>
#include <norvia/render/CollectionStyle.h>
#include <norvia/render/Context.h>
#include <norvia/render/TorvelStyleService.h>
#include <norvia/render/Units.h>
#include <norvia/render/Viewport.h>
#include <norvia/serialization/TextArchive.h>
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>

#include <QPainter>
#include <QTextStream>

#include <stdexcept>

namespace norvia::python::style {

namespace {

using render::Unit;

// One set of default rules serves both to_torvel and from_torvel, so the two directions stay in
// step.
render::StyleTranslationRules conformance0()
{
    return render::StyleTranslationRules{};
}

// Accepts a bare fill or a polygon whose area part is such a fill; anything else, null included,
// gives null.
std::shared_ptr<TorvelFillStyle> fillOf(const StylePtr &style)
{
    if (auto fill = std::dynamic_pointer_cast<TorvelFillStyle>(style))
        return fill;
    if (auto polygon = std::dynamic_pointer_cast<render::PolygonStyle>(style))
        return std::dynamic_pointer_cast<TorvelFillStyle>(polygon->areaStyle());
    return nullptr;
}

} // namespace

render::TorvelStyleService &torvelStyleService()
{
    // Looked up once and then reused. A failed lookup leaves it null, so a call made before the
    // service exists throws, and a later one tries again.
    static render::TorvelStyleService *service = nullptr;
    if (!service) {
        QReadLocker locker(&serviceLocator.lock());
        service = serviceLocator.get<render::TorvelStyleService>();
    }
    if (!service)
        throw std::runtime_error("Torvel style service is not initialized");
    return *service;
}

ShadowStyle::ShadowStyle(StylePtr style) : ShadowInnerProtector(std::move(style)) {}

// The first cast that succeeds decides the name, so a derived class has to be tested before its
// base.
const char *ShadowStyle::wrapperName(const render::Style &style)
{
    // The family's point classes are point styles: they go first.
    if (dynamic_cast<const FontSymbolStyle *>(&style))
        return "ShadowPointFontStyle";
    if (dynamic_cast<const Torvel3SymbolStyle *>(&style))
        return "ShadowPointCompatStyle";
    if (dynamic_cast<const PictureSymbolStyle *>(&style))
        return "ShadowPointPictureStyle";
    if (dynamic_cast<const render::PointStyle *>(&style))
        return "ShadowPointStyle";
    if (dynamic_cast<const render::LineStringStyle *>(&style))
        return "ShadowLineStyle";
    if (dynamic_cast<const render::PolygonFillStyle *>(&style))
        return "ShadowFillStyle";
    if (dynamic_cast<const render::PolygonStyle *>(&style))
        return "ShadowPolygonStyle";
    if (dynamic_cast<const render::TextStyle *>(&style))
        return "ShadowTextStyle";
    if (dynamic_cast<const render::CollectionStyle *>(&style))
        return "ShadowCollectionStyle";
    return "ShadowStyle";
}

bool ShadowStyle::isEqual(const ShadowStyle &other) const
{
    // Two empty handles do not count as equal.
    if (!m_holder || !other.m_holder)
        return false;
    return innerObj()->isEqual(other.m_holder.get());
}

QVariant ShadowStyle::toVariant() const
{
    // The variant holds a pointer to the Serializable base, so it has to be read back as exactly
    // that type.
    return QVariant::fromValue(std::shared_ptr<serialization::Serializable>(m_holder));
}

QString ShadowStyle::to_ogr() const
{
    if (!m_holder)
        throw std::runtime_error("Style is empty");
    // A style without an OGR form gives an empty string, while an empty handle throws.
    const auto *ogr = dynamic_cast<const render::OgrStyle *>(m_holder.get());
    return ogr ? ogr->toOgrString() : QString();
}

QString ShadowStyle::to_torvel() const
{
    if (!m_holder)
        throw std::runtime_error("Style is empty");
    // simplified() folds line breaks and runs of spaces, so the clause comes out on one line.
    return torvelStyleService().stringFromStyle(m_holder, conformance0()).simplified();
}

StylePtr ShadowStyle::from_torvel(const QString &clause)
{
    // The translator answers an empty text with its default collection.
    if (clause.trimmed().isEmpty())
        return nullptr;
    return torvelStyleService().styleFromString(clause, conformance0());
}

void ShadowStyle::draw(const std::shared_ptr<geometry::Geometry> &geometry, QPainter *painter) const
{
    if (!painter)
        return;
    QPaintDevice *device = painter->device();
    if (!device)
        throw std::runtime_error("The painter has no device to draw on");
    // The full device, starting at 0, 0, is used for both viewport rectangles.
    const QRectF area(0, 0, device->width(), device->height());
    const render::ViewportImpl viewport(area, area, 0);
    if (!painter->isActive())
        painter->begin(device);
    const StylePtr style = innerObj();
    const render::ContextHelper context(painter, viewport, render::defaultScreenPhysicalDpi());
    style->draw(geometry, context);
    // Painting is ended here no matter who began it, so a caller has to call begin() again before
    // drawing more.
    painter->end();
}

ShadowStyle ShadowStyle::fromText(const QString &typeName, const QString &text)
{
    return callWithTrace([&] {
        std::unique_ptr<serialization::Serializable> object = serialization::Serializable::create(typeName);
        // QTextStream needs a string it may modify, hence the copy.
        QString copy = text;
        QTextStream stream(&copy);
        serialization::TextInputArchive archive(stream);
        // The text carries no version of its own, so it is read with the type's current one, the
        // same that text() writes with.
        object->load(archive, serialization::Serializable::version(typeName));
        auto *style = dynamic_cast<render::Style *>(object.get());
        if (!style)
            throw std::runtime_error(QStringLiteral("%1 is not a style").arg(typeName).toStdString());
        // Released only after the cast succeeded; until then an exception still deletes the
        // object.
        object.release();
        return ShadowStyle(StylePtr(style));
    });
}

QString ShadowStyle::class_id() const
{
    return m_holder ? m_holder->class_id() : QString();
}

QString ShadowStyle::text() const
{
    QString result;
    if (!m_holder)
        return result;
    {
        // The inner block destroys the archive and the stream before the string is returned, so
        // buffered text is flushed into it.
        QTextStream stream(&result);
        serialization::TextOutputArchive archive(stream);
        m_holder->save(archive, serialization::Serializable::version(m_holder->class_id()));
    }
    return result;
}

// ---- pens and brushes

namespace {

// Gives the pen accessors their concrete class and throws for any other style, so they never work
// on a null pointer.
std::shared_ptr<TorvelLineStyle> lineOf(const ShadowStyle &style)
{
    auto line = style.innerObj_typed<TorvelLineStyle>();
    if (!line)
        throw std::runtime_error(QStringLiteral("A %1 is no pen of the TAB family").arg(style.class_id()).toStdString());
    return line;
}

std::shared_ptr<TorvelFillStyle> brushOf(const ShadowStyle &style)
{
    auto fill = style.innerObj_typed<TorvelFillStyle>();
    if (!fill)
        throw std::runtime_error(QStringLiteral("A %1 is no brush of the TAB family").arg(style.class_id()).toStdString());
    return fill;
}

} // namespace

StylePtr ShadowLineStyle::create(int pattern, const QColor &color, int width)
{
    const render::UnitValue unitWidth = torvelToUnitWidth(width);
    return torvelStyleService().createLineStringStyle(pattern, color, unitWidth);
}

QColor ShadowLineStyle::get_color() const { return lineOf(*this)->color(); }
// The setters can be const because they change the shared style object and not the handle itself.
void ShadowLineStyle::set_color(const QColor &color) const { lineOf(*this)->setColor(color); }
int ShadowLineStyle::get_pattern() const { return lineOf(*this)->pattern().number(); }
void ShadowLineStyle::set_pattern(int pattern) const
{
    lineOf(*this)->setPattern(PatternCode::fromNumber(pattern, false));
}
// Scripts see the width as one integer code; the style stores a value with a unit, converted in
// each direction.
int ShadowLineStyle::get_width() const { return unitToTorvelWidth(lineOf(*this)->width()); }
void ShadowLineStyle::set_width(int width) const
{
    const auto line = lineOf(*this);
    line->setWidth(torvelToUnitWidth(width));
}

StylePtr ShadowFillStyle::create(int pattern, const QColor &color)
{
    render::FillStyleData data;
    data.pattern = pattern;
    data.color = color;
    // A new brush starts with a transparent background; set_bg_color can give it one later.
    data.bgColor = Qt::transparent;
    return torvelStyleService().createTorvelPolygonFillStyle(data);
}

QColor ShadowFillStyle::get_color() const { return brushOf(*this)->color(); }
void ShadowFillStyle::set_color(const QColor &color) const { brushOf(*this)->setColor(color); }
QColor ShadowFillStyle::get_bg_color() const { return brushOf(*this)->bgColor(); }
void ShadowFillStyle::set_bg_color(const QColor &color) const { brushOf(*this)->setBgColor(color); }
int ShadowFillStyle::get_pattern() const { return brushOf(*this)->fillStyle(); }
void ShadowFillStyle::set_pattern(int pattern) const { brushOf(*this)->setFillStyle(pattern); }

StylePtr ShadowPolygonStyle::create(int pattern, const QColor &color, int penPattern)
{
    // With an invisible pen the result is a bare fill and not a polygon with a hidden border, so
    // get_border returns null for it.
    if (penPattern == TorvelLineStyle::InvisiblePattern)
        return ShadowFillStyle::create(pattern, color);
    return torvelStyleService().createTorvelPolygonStyle(penPattern, Qt::black, render::UnitValue(Unit::pixel(), 1),
                                                         pattern, color, Qt::transparent);
}

// Finds the brush in either form that create can return.
StylePtr ShadowPolygonStyle::fill_native() const { return fillOf(m_holder); }

StylePtr ShadowPolygonStyle::get_border() const
{
    const auto polygon = std::dynamic_pointer_cast<render::PolygonStyle>(m_holder);
    return polygon ? polygon->peripheryStyle() : nullptr;
}

void ShadowPolygonStyle::set_brush(int pattern, const QColor &color, const QColor &bgColor) const
{
    // A style without a fill of this family is left alone silently, whereas the ShadowFillStyle
    // setters throw.
    if (const auto fill = fillOf(m_holder)) {
        fill->setFillStyle(pattern);
        fill->setColor(color);
        fill->setBgColor(bgColor);
    }
}

void ShadowPolygonStyle::set_pen(int pattern, const QColor &color, int width)
{
    // A bare fill has no border to edit, so a new polygon style takes over its pattern and colors
    // and replaces the held one. Others holding the old style keep it without a border, and this
    // replacement is why the method is not const.
    if (const auto fill = std::dynamic_pointer_cast<TorvelFillStyle>(m_holder)) {
        const render::UnitValue unitWidth = torvelToUnitWidth(width);
        m_holder = torvelStyleService().createTorvelPolygonStyle(pattern, color, unitWidth, fill->fillStyle(),
                                                                 fill->color(), fill->bgColor());
        return;
    }
    const auto polygon = std::dynamic_pointer_cast<render::PolygonStyle>(m_holder);
    const auto border = polygon ? std::dynamic_pointer_cast<TorvelLineStyle>(polygon->peripheryStyle()) : nullptr;
    // A missing border, or one of another family, makes the call do nothing.
    if (!border)
        return;
    // The width first: a refused code leaves the border as it was.
    const render::UnitValue unitWidth = torvelToUnitWidth(width);
    border->setPattern(PatternCode::fromNumber(pattern, false));
    border->setColor(color);
    border->setWidth(unitWidth);
}

// ---- points

QChar ShadowPointStyle::fontSymbolChar(int number)
{
    // Shifts the number down by 4096 within 16 bits. In C++ the remainder of a negative number is
    // negative, so it is wrapped by hand: 35 gives -4061, then 61475, which is 0xF023.
    int code = (number - 4096) % 65536;
    if (code < 0)
        code += 65536;
    return QChar(char16_t(code));
}

// The inverse shift: 61475 plus 4096 is 65571, and modulo 65536 that is 35 again.
int ShadowPointStyle::fontSymbolNumber(QChar symbol) { return (int(symbol.unicode()) + 4096) % 65536; }

StylePtr ShadowPointStyle::createDefault()
{
    QFont font(QString::fromLatin1(FontSymbolStyle::DefaultFamily));
    font.setPointSize(8);
    return torvelStyleService().createPointStyle(font, QChar(FontSymbolStyle::DefaultSymbol), Qt::red, 0.0, false,
                                                 render::PointStyle::NoOutline);
}

StylePtr ShadowPointStyle::create_mi_compat(int symbol, const QColor &color, int pointSize)
{
    // The service is given a number one higher than the script's, so 34 is passed on as 35.
    return torvelStyleService().createPointStyle(symbol + 1, color, pointSize);
}

StylePtr ShadowPointStyle::create_mi_font(int symbol, const QColor &color, int size, const QString &fontName,
                                          int fontStyle, double rotation)
{
    QFont font(fontName);
    font.setPointSize(size);
    // fontStyle is a set of bits: 49, which is 1 + 16 + 32, gives weight 75, outline type 1 and a
    // true flag in the call below.
    font.setWeight((fontStyle & 1) ? 75 : 50);
    render::PointStyle::OutlineType outline = render::PointStyle::NoOutline;
    if (fontStyle & 16)
        outline = render::PointStyle::OutlineType(1);
    // Tested last, so bit 256 wins when bit 16 is set as well.
    if (fontStyle & 256)
        outline = render::PointStyle::OutlineType(2);
    return torvelStyleService().createPointStyle(font, fontSymbolChar(symbol), color, rotation, (fontStyle & 32) != 0,
                                                 outline);
}

StylePtr ShadowPointStyle::create_mi_picture(const QString &fileName, const QColor &color, int size, int customStyle)
{
    // The two lowest bits of customStyle are separate switches, so 3 turns both on; the size is
    // taken in points.
    return torvelStyleService().createPointStyle(render::UnitSize(Unit::point(), size), fileName, color,
                                                 (customStyle & 1) != 0, (customStyle & 2) != 0, true);
}

// ---- texts

StylePtr ShadowTextStyle::create(const QString &fontName, int size, int style, const QColor &foreColor,
                                 const QColor &backColor)
{
    QFont font = textFontValueForMI(fontName, size);
    // style is a set of bits: 517, which is 512 + 4 + 1, gives weight 75, underlining and
    // capitals.
    font.setWeight((style & 1) ? 75 : 50);
    font.setStyle((style & 2) ? QFont::StyleItalic : QFont::StyleNormal);
    font.setUnderline((style & 4) != 0);
    render::TextStyleData data;
    data.font = font;
    data.color = foreColor;
    data.backgroundColor = backColor;
    // Bit 16 wins over 256 here, and the two map to types 2 and 1, the reverse of the outline
    // types in create_mi_font, so the two mappings cannot be shared.
    data.background = (style & 16)    ? render::TextRenderer::BackgroundType(2)
                      : (style & 256) ? render::TextRenderer::BackgroundType(1)
                                      : render::TextRenderer::BackgroundType(0);
    data.lineSpace = render::TextRenderer::LineSpace(0);
    // The callout line is fixed and does not depend on the arguments.
    data.calloutLine.pattern = 1;
    data.calloutLine.color = Qt::white;
    data.calloutLine.width = render::UnitValue(Unit::pixel(), 1);
    data.alignment = Qt::Alignment();
    data.letterSpacing = false;
    data.capitals = (style & 512) != 0;
    data.shadow = (style & 32) != 0;
    // Underlining is set both on the font and in the data from the same bit, so the two have to
    // change together.
    data.underline = (style & 4) != 0;
    return torvelStyleService().createTorvelTextStyle(data);
}

} // namespace norvia::python::style
