/*
 * Keeps a workspace of sources, maps and windows as plain values and converts it to and from XML.
 * Loading runs Reader over the stream, then validate() over the finished model, and only then
 * replaces the target object. Saving runs validate() first and then Writer, so both directions
 * apply the same model rules. Reader and Writer have to agree on element names, attribute names
 * and defaults, because Writer leaves out many values that Reader fills in again. Errors travel as
 * WorkspaceError, gaining a position in Reader and the file name in the outer calls.
 */
#include <norvia/gui/mxp/Workspace.h>

#include <norvia/utils/ToString.h>

#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace norvia::gui::mxp {

// These comparisons go member by member through the whole model. A field added to a struct has to
// be added to its operator too, or two workspaces that differ only in that field compare equal.
bool Archive::operator==(const Archive &o) const { return typeName == o.typeName && text == o.text; }
bool Geometry::operator==(const Geometry &o) const
{
    return typeName == o.typeName && srsName == o.srsName && text == o.text;
}
bool Feature::operator==(const Feature &o) const { return style == o.style && geometry == o.geometry; }
bool Source::operator==(const Source &o) const
{
    return id == o.id && kind == o.kind && name == o.name && providerId == o.providerId && fileName == o.fileName
        && text == o.text && dialectId == o.dialectId;
}
bool WindowParameters::operator==(const WindowParameters &o) const
{
    return x == o.x && y == o.y && width == o.width && height == o.height && state == o.state;
}
// Numbers are compared exactly, without a tolerance, so a centre that moved by the smallest step
// already makes the viewports different.
bool Viewport::operator==(const Viewport &o) const
{
    return centerX == o.centerX && centerY == o.centerY && scale == o.scale && srsName == o.srsName;
}
bool ThematicClass::operator==(const ThematicClass &o) const
{
    return valueType == o.valueType && value == o.value && style == o.style && upper == o.upper;
}
bool CustomLabel::operator==(const CustomLabel &o) const
{
    return featureId == o.featureId && text == o.text && angle == o.angle && endType == o.endType && placed == o.placed
        && x == o.x && y == o.y;
}
bool Labels::operator==(const Labels &o) const
{
    return shown == o.shown && attribute == o.attribute && renderer == o.renderer && overlap == o.overlap
        && zoomLimited == o.zoomLimited && zoomMin == o.zoomMin && zoomMax == o.zoomMax && custom == o.custom;
}
bool Layer::operator==(const Layer &o) const
{
    return sourceId == o.sourceId && name == o.name && visible == o.visible && styles == o.styles
        && features == o.features && opacity == o.opacity && zoomLimited == o.zoomLimited && zoomMin == o.zoomMin
        && zoomMax == o.zoomMax && thematicKind == o.thematicKind && thematicAttribute == o.thematicAttribute
        && thematicClasses == o.thematicClasses && thematicParameters == o.thematicParameters && labels == o.labels
        && hotLink == o.hotLink && overrides == o.overrides && properties == o.properties;
}
// The order of the layers counts: the same layers in another order make a different map, and
// editableLayer is an index into that order.
bool Map::operator==(const Map &o) const
{
    return id == o.id && srsName == o.srsName && layers == o.layers && editableLayer == o.editableLayer
        && viewport == o.viewport;
}
bool ReportItem::operator==(const ReportItem &o) const
{
    return id == o.id && kind == o.kind && parentId == o.parentId && frame == o.frame && style == o.style
        && fill == o.fill && framed == o.framed && text == o.text && mapId == o.mapId && hidden == o.hidden && centerX == o.centerX
        && centerY == o.centerY && scale == o.scale && font == o.font && barFrameId == o.barFrameId
        && barUnit == o.barUnit && barUnitMetres == o.barUnitMetres && sourceId == o.sourceId && columns == o.columns
        && rowNumbers == o.rowNumbers && startNumber == o.startNumber && firstRow == o.firstRow
        && rowCount == o.rowCount;
}
bool Window::operator==(const Window &o) const
{
    return id == o.id && kind == o.kind && title == o.title && parameters == o.parameters && active == o.active
        && mapId == o.mapId && sourceId == o.sourceId && items == o.items && pageWidth == o.pageWidth
        && pageHeight == o.pageHeight && margins == o.margins && pagesAcross == o.pagesAcross
        && pagesDown == o.pagesDown && unit == o.unit && fill == o.fill && guidesX == o.guidesX
        && guidesY == o.guidesY && legends == o.legends;
}
bool Workspace::operator==(const Workspace &o) const
{
    return name == o.name && sources == o.sources && maps == o.maps && windows == o.windows;
}

// Returns the first source with this id, or nullptr. The pointer refers to an element of the
// sources list, so it must not be kept across changes to that list.
const Source *Workspace::source(const QString &id) const
{
    for (const Source &s : sources)
        if (s.id == id)
            return &s;
    return nullptr;
}

// Works like source(), with the same limit on how long the pointer stays usable.
const Map *Workspace::map(const QString &id) const
{
    for (const Map &m : maps)
        if (m.id == id)
            return &m;
    return nullptr;
}

namespace {

// Writer creates the root element under this name and Reader::document() refuses another one.
const QString Root = QStringLiteral("Workspace");

// ---- checks shared by the reader and the writer ------------------------

void checkCoordinate(double value, const char *what)
{
    // The limit is inclusive and applies to both signs. NaN needs the isfinite() test, since a
    // comparison with it is false and would let it through.
    if (!std::isfinite(value) || std::fabs(value) > Workspace::MaxCoordinate)
        throw WorkspaceError(QStringLiteral("Недопустимое значение %1: %2").arg(QLatin1String(what), utils::toString(value)));
}

void checkExtent(double value, const char *what)
{
    // Zero is accepted, which matters because the reader uses 0 for a width or height that is not
    // given.
    if (!std::isfinite(value) || value < 0 || value > Workspace::MaxCoordinate)
        throw WorkspaceError(QStringLiteral("Недопустимое значение %1: %2").arg(QLatin1String(what), utils::toString(value)));
}

// Positions may be negative but sizes may not, and the state has to be 0, 1 or 2. Called by
// validate() and, during reading, through Reader::at().
void checkParameters(const WindowParameters &p)
{
    checkCoordinate(p.x, "x");
    checkCoordinate(p.y, "y");
    checkExtent(p.width, "width");
    checkExtent(p.height, "height");
    if (p.state < 0 || p.state > 2)
        throw WorkspaceError(QStringLiteral("Недопустимое состояние окна: %1").arg(p.state));
}

void checkViewport(const Viewport &v)
{
    // The centre only has to be finite; MaxCoordinate is not applied to it. The scale must be
    // strictly positive, so 0 is refused here, although a report item may have it.
    if (!std::isfinite(v.centerX) || !std::isfinite(v.centerY))
        throw WorkspaceError(QStringLiteral("Недопустимый центр карты"));
    if (!std::isfinite(v.scale) || v.scale <= 0)
        throw WorkspaceError(QStringLiteral("Недопустимый масштаб карты: %1").arg(utils::toString(v.scale)));
}

// ---- reading -----------------------------------------------------------

class Reader
{
public:
    // Reader keeps a reference, so the stream must outlive it. The methods for single elements
    // share one protocol: they start on the element's start tag, read its attributes before moving
    // on, and return once its end tag is consumed. A caller can therefore go straight on with
    // nextChild().
    explicit Reader(QXmlStreamReader &xml) : m_xml(xml) {}

    // Throws with the position the stream has reached, which for an attribute error is the end of
    // the start tag just read. Being noreturn, it lets callers end a branch without a return or a
    // break.
    [[noreturn]] void fail(const QString &message) const
    {
        throw WorkspaceError(QStringLiteral("строка %1, столбец %2: %3")
                                 .arg(m_xml.lineNumber())
                                 .arg(m_xml.columnNumber())
                                 .arg(message));
    }

    // The next start element among the current one's children; false at its end.
    bool nextChild()
    {
        // Returning false means the parent's end tag has been consumed, so calling again would
        // step into the siblings of the parent. A true result obliges the caller to read the child
        // to its end before the next call.
        while (true) {
            const auto token = m_xml.readNext();
            switch (token) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::DTD:
                fail(QStringLiteral("объявление типа документа не допускается"));
            // Predefined entities such as &amp; arrive as ordinary characters; this token stands
            // for an entity the parser could not resolve.
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("ссылки на сущности не допускаются"));
            case QXmlStreamReader::Invalid:
                failXml();
            case QXmlStreamReader::Characters:
                // White space between elements comes from the indentation Writer produces and is
                // skipped; other text here is an error.
                if (!m_xml.isWhitespace())
                    fail(QStringLiteral("лишний текст в элементе"));
                break;
            case QXmlStreamReader::EndDocument:
                fail(QStringLiteral("документ обрывается"));
            // Comments and processing instructions end up here and are ignored.
            default:
                break;
            }
        }
    }

    // A truncated document gets a message of its own; for other parser errors the text from Qt is
    // passed on.
    [[noreturn]] void failXml() const
    {
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            fail(QStringLiteral("документ обрывается"));
        fail(m_xml.errorString());
    }

    [[noreturn]] void unexpected() const
    {
        fail(QStringLiteral("неожиданный элемент '%1'").arg(m_xml.name().toString()));
    }

    bool is(const char *name) const { return m_xml.name() == QLatin1String(name); }

    // Collects the content up to the end tag of the current element and consumes that tag. The
    // parser may deliver the text in several pieces, for instance around a comment, so the pieces
    // are joined. White space is kept as it stands, and a nested element is an error.
    QString text()
    {
        QString result;
        while (true) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::Characters)
                result += m_xml.text();
            else if (token == QXmlStreamReader::EndElement)
                return result;
            else if (token == QXmlStreamReader::StartElement)
                unexpected();
            else if (token == QXmlStreamReader::EntityReference)
                fail(QStringLiteral("ссылки на сущности не допускаются"));
            else if (token == QXmlStreamReader::Invalid)
                failXml();
        }
    }

    // A missing attribute and an empty one both give an empty string, which is why
    // Writer::optional() can leave empty values out.
    QString attribute(const char *name) const { return m_xml.attributes().value(QLatin1String(name)).toString(); }

    // Only presence is tested, so type="" passes. Writer relies on this when it stores an archive
    // without a type name. Empty ids get past this point as well and are caught by validate().
    QString required(const char *name) const
    {
        if (!m_xml.attributes().hasAttribute(QLatin1String(name)))
            fail(QStringLiteral("нет атрибута '%1'").arg(QLatin1String(name)));
        return attribute(name);
    }

    // The fallback applies only to a missing attribute. One that is present but empty, malformed,
    // infinite or NaN is an error and is not replaced by the fallback.
    double number(const char *name, double fallback) const
    {
        if (!m_xml.attributes().hasAttribute(QLatin1String(name)))
            return fallback;
        bool ok = false;
        const double value = attribute(name).toDouble(&ok);
        if (!ok || !std::isfinite(value))
            fail(QStringLiteral("атрибут '%1' не является конечным числом").arg(QLatin1String(name)));
        return value;
    }

    // Treats missing and malformed values as number() does; "3.5" and values outside the range of
    // int are errors as well.
    int integer(const char *name, int fallback) const
    {
        if (!m_xml.attributes().hasAttribute(QLatin1String(name)))
            return fallback;
        bool ok = false;
        const int value = attribute(name).toInt(&ok);
        if (!ok)
            fail(QStringLiteral("атрибут '%1' не является целым числом").arg(QLatin1String(name)));
        return value;
    }

    // Accepts exactly "true" and "false"; "1" or "True" stops the reading.
    bool flag(const char *name, bool fallback) const
    {
        if (!m_xml.attributes().hasAttribute(QLatin1String(name)))
            return fallback;
        const QString value = attribute(name);
        if (value == QLatin1String("true"))
            return true;
        if (value == QLatin1String("false"))
            return false;
        fail(QStringLiteral("атрибут '%1' не является логическим значением").arg(QLatin1String(name)));
    }

    // Runs a check of the model; its failure is placed at the current element.
    template<class Check>
    void at(Check check) const
    {
        // The model checks know nothing of the XML, so their message is caught here and thrown
        // again by fail() with line and column.
        try {
            check();
        } catch (const WorkspaceError &e) {
            fail(QString::fromStdString(e.what()));
        }
    }

    Archive archive()
    {
        Archive a;
        // The type must be fetched before text() is called, because text() moves the stream on and
        // the attributes of the start tag are then gone.
        a.typeName = required("type");
        a.text = text();
        return a;
    }

    Geometry geometry()
    {
        Geometry g;
        g.typeName = required("type");
        g.srsName = attribute("srs");
        g.text = text();
        return g;
    }

    // The style may be missing, but the geometry may not. The order of the two does not matter,
    // and a repeated one replaces the earlier.
    Feature feature()
    {
        Feature f;
        bool hasGeometry = false;
        while (nextChild()) {
            if (is("Style"))
                f.style = archive();
            else if (is("Geometry")) {
                f.geometry = geometry();
                hasGeometry = true;
            } else
                unexpected();
        }
        if (!hasGeometry)
            fail(QStringLiteral("у объекта нет геометрии"));
        return f;
    }

    Source source()
    {
        Source s;
        s.id = required("id");
        s.kind = required("kind");
        s.name = attribute("name");
        s.providerId = attribute("provider");
        s.fileName = attribute("file");
        s.dialectId = attribute("dialect");
        s.text = text();
        return s;
    }

    // The value attributes are kept as strings together with the type name; nothing is converted
    // here.
    ThematicClass thematicClass()
    {
        ThematicClass c;
        c.valueType = attribute("type");
        c.value = attribute("value");
        c.upper = attribute("to");
        while (nextChild()) {
            if (is("Style"))
                c.style = archive();
            else
                unexpected();
        }
        return c;
    }

    ThematicParameter thematicParameter()
    {
        ThematicParameter p;
        p.name = required("name");
        p.value = attribute("value");
        // The loop body throws on a child, so the loop only serves to consume the end tag.
        while (nextChild())
            unexpected();
        return p;
    }

    // Fills the attributes first, since the thematic check and isCosmetic() look at them, and then
    // sorts the children into their lists by element name. Order is kept within a list, but not
    // between different lists.
    Layer layer()
    {
        Layer l;
        l.sourceId = attribute("source");
        l.name = attribute("name");
        l.visible = flag("visible", true);
        l.opacity = integer("opacity", 100);
        l.zoomLimited = flag("zoomLimited", false);
        l.zoomMin = number("zoomMin", 0);
        l.zoomMax = number("zoomMax", 0);
        l.thematicKind = attribute("thematic");
        l.thematicAttribute = attribute("attribute");
        l.hotLink = attribute("hotLink");
        l.overrides = attribute("overrides");
        l.properties = attribute("properties");
        // Pie and bar charts are the two kinds that may come without a thematic attribute.
        const bool chart = l.thematicKind == ThematicKind::PieCharts || l.thematicKind == ThematicKind::BarCharts;
        // For example, a thematic layer of another kind with an empty attribute is refused, a pie
        // chart with the same empty attribute passes, and both are refused on a cosmetic layer.
        if (!l.thematicKind.isEmpty() && (l.isCosmetic() || (l.thematicAttribute.isEmpty() && !chart)))
            fail(QStringLiteral("у тематического слоя нет источника или поля"));
        while (nextChild()) {
            if (is("Style"))
                l.styles.append(archive());
            else if (is("Feature"))
                l.features.append(feature());
            else if (is("Class"))
                l.thematicClasses.append(thematicClass());
            else if (is("Parameter"))
                l.thematicParameters.append(thematicParameter());
            else if (is("Labels"))
                l.labels = labels();
            else
                unexpected();
        }
        return l;
    }

    // Reads the label settings from the attributes, then at most one useful Renderer, since a
    // later one replaces the earlier, and a list of labels kept in document order.
    Labels labels()
    {
        Labels b;
        b.shown = flag("shown", false);
        b.attribute = attribute("attribute");
        b.overlap = integer("overlap", 0);
        b.zoomLimited = flag("zoomLimited", false);
        b.zoomMin = number("zoomMin", 0);
        b.zoomMax = number("zoomMax", 0);
        while (nextChild()) {
            if (is("Renderer")) {
                b.renderer = archive();
            } else if (is("Label")) {
                CustomLabel c;
                c.featureId = required("feature");
                c.text = attribute("text");
                c.angle = number("angle", 0);
                c.endType = integer("endType", 0);
                // The presence of x decides whether the label has its own position, so a label at
                // x="0" is placed while one without x is not. Writer stores x and y only together.
                c.placed = m_xml.attributes().hasAttribute(QStringLiteral("x"));
                c.x = number("x", 0);
                c.y = number("y", 0);
                b.custom.append(c);
                // A Label has no children; this call consumes its end tag, and skipping it would
                // end the outer loop too early.
                if (nextChild())
                    unexpected();
            } else {
                unexpected();
            }
        }
        return b;
    }

    // Reads the viewport and the layers in whatever order they come. Without a Viewport element
    // the defaults of Map stay in force.
    Map map()
    {
        Map m;
        m.id = required("id");
        m.srsName = attribute("srs");
        m.editableLayer = integer("editableLayer", -1);
        while (nextChild()) {
            if (is("Viewport")) {
                m.viewport.centerX = number("centerX", 0);
                m.viewport.centerY = number("centerY", 0);
                m.viewport.scale = number("scale", 1);
                m.viewport.srsName = attribute("srs");
                // Checked while the stream is still on the Viewport tag, so the message can give
                // its position; validate() would find the same fault later without one.
                at([&] { checkViewport(m.viewport); });
                if (nextChild())
                    unexpected();
            } else if (is("Layer"))
                m.layers.append(layer());
            else
                unexpected();
        }
        // Can only be tested once the layers are read. With three layers the values -1 to 2 are
        // valid, and with none only -1, which selects no layer.
        if (m.editableLayer < -1 || m.editableLayer >= m.layers.size())
            fail(QStringLiteral("номер изменяемого слоя %1 вне списка слоёв").arg(m.editableLayer));
        return m;
    }

    // Reads one report item of whatever kind. Attributes that do not belong to the kind are
    // accepted as well, and references to maps, sources and other items are left to validate(),
    // since their targets may not have been read yet.
    ReportItem item()
    {
        ReportItem i;
        i.id = required("id");
        i.kind = required("kind");
        i.parentId = attribute("parent");
        i.mapId = attribute("map");
        i.framed = flag("framed", false);
        i.hidden = flag("hidden", false);
        i.centerX = number("centerX", 0);
        i.centerY = number("centerY", 0);
        i.scale = number("scale", 0);
        i.font = attribute("font");
        i.barFrameId = attribute("barFrame");
        i.barUnit = attribute("barUnit");
        i.barUnitMetres = number("barUnitMetres", 0);
        i.sourceId = attribute("source");
        i.rowNumbers = flag("rowNumbers", false);
        i.startNumber = integer("startNumber", 1);
        i.firstRow = integer("firstRow", 0);
        i.rowCount = integer("rowCount", -1);
        // A firstRow of 0 and a rowCount of -1 are the lowest values allowed and also the defaults
        // for missing attributes.
        if (i.firstRow < 0 || i.rowCount < -1 || !std::isfinite(i.barUnitMetres) || i.barUnitMetres < 0)
            fail(QStringLiteral("неверные строки или единицы элемента отчёта '%1'").arg(i.id));
        // A scale of 0 is valid here, unlike in a map viewport; Writer stores centre and scale
        // only when the scale is above 0.
        if (!std::isfinite(i.centerX) || !std::isfinite(i.centerY) || !std::isfinite(i.scale) || i.scale < 0)
            fail(QStringLiteral("неверный масштаб или центр элемента отчёта '%1'").arg(i.id));
        while (nextChild()) {
            if (is("Frame"))
                i.frame = geometry();
            else if (is("Style"))
                i.style = archive();
            else if (is("Fill"))
                i.fill = archive();
            else if (is("Text"))
                i.text = text();
            else if (is("Column")) {
                i.columns.append(required("name"));
                if (nextChild())
                    unexpected();
            } else
                unexpected();
        }
        return i;
    }

    // Splits the attribute at spaces and ignores repeated ones, so "10  20" gives two values. A
    // missing or empty attribute gives an empty list, and a single bad value rejects the whole
    // document.
    QList<double> numbers(const char *name)
    {
        QList<double> values;
        const QString text = attribute(name);
        for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            bool ok = false;
            const double value = part.toDouble(&ok);
            if (!ok || !std::isfinite(value) || std::abs(value) > Workspace::MaxCoordinate)
                fail(QStringLiteral("неверное число '%1' в '%2'").arg(part, QLatin1String(name)));
            values.append(value);
        }
        return values;
    }

    LegendBlock legend()
    {
        LegendBlock b;
        b.caption = attribute("caption");
        b.subCaption = attribute("subCaption");
        // The attribute is called "layer" in the XML although the member is source; Writer uses
        // the same name.
        b.source = attribute("layer");
        b.captionFont = attribute("captionFont");
        b.textFont = attribute("textFont");
        b.columns = integer("columns", 1);
        b.framed = flag("framed", false);
        b.background = attribute("background");
        // Zero or negative column counts are refused; a missing attribute means one column.
        if (b.columns < 1)
            fail(QStringLiteral("неверное число колонок легенды '%1'").arg(b.caption));
        while (nextChild()) {
            if (!is("Row"))
                unexpected();
            // Both attributes are taken before nextChild() moves on to the end tag of the row.
            b.rows.append({attribute("text"), flag("hidden", false)});
            if (nextChild())
                unexpected();
        }
        return b;
    }

    // Reads and checks the attributes before the first child, so that a failure is reported at the
    // Window tag, then collects report items and legend blocks. Whether the kind of the window
    // fits its references is decided in validate().
    Window window()
    {
        Window w;
        w.id = required("id");
        w.kind = required("kind");
        w.title = attribute("title");
        w.mapId = attribute("map");
        w.sourceId = attribute("source");
        w.active = flag("active", false);
        w.parameters.x = number("x", 0);
        w.parameters.y = number("y", 0);
        w.parameters.width = number("width", 0);
        w.parameters.height = number("height", 0);
        w.parameters.state = integer("state", 0);
        w.pageWidth = number("pageWidth", 0);
        w.pageHeight = number("pageHeight", 0);
        // Without the attribute the margins that Window starts with are kept. When it is given it
        // must hold four numbers; "10 10 10" fails.
        if (m_xml.attributes().hasAttribute(QLatin1String("margins"))) {
            w.margins = numbers("margins");
            if (w.margins.size() != 4)
                fail(QStringLiteral("у окна '%1' не четыре поля").arg(w.id));
        }
        w.pagesAcross = integer("pagesAcross", 1);
        w.pagesDown = integer("pagesDown", 1);
        // Each direction takes 1 to 1000 pages, both ends included.
        if (w.pagesAcross < 1 || w.pagesDown < 1 || w.pagesAcross > 1000 || w.pagesDown > 1000)
            fail(QStringLiteral("неверное число страниц окна '%1'").arg(w.id));
        // An absent unit leaves the default of Window in place; assigning attribute() regardless
        // would replace it with an empty string.
        if (m_xml.attributes().hasAttribute(QLatin1String("unit")))
            w.unit = attribute("unit");
        w.fill = flag("fill", false);
        w.guidesX = numbers("guidesX");
        w.guidesY = numbers("guidesY");
        at([&] { checkParameters(w.parameters); });
        // The condition is written as the negation of the valid range, so a NaN would be refused
        // too. Zero is valid and is what a missing page size gives.
        if (!(w.pageWidth >= 0 && w.pageWidth <= Workspace::MaxCoordinate && w.pageHeight >= 0
              && w.pageHeight <= Workspace::MaxCoordinate))
            fail(QStringLiteral("неверный размер страницы окна '%1'").arg(w.id));
        while (nextChild()) {
            if (is("Item"))
                w.items.append(item());
            else if (is("Legend"))
                w.legends.append(legend());
            else
                unexpected();
        }
        return w;
    }

    // Skips everything before the root except a document type declaration, checks root name and
    // version, and then reads the three sections. References between sections are not looked at
    // here.
    Workspace document()
    {
        Workspace ws;
        while (true) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement)
                break;
            if (token == QXmlStreamReader::DTD)
                fail(QStringLiteral("объявление типа документа не допускается"));
            if (token == QXmlStreamReader::Invalid) {
                // The stream ended before a root element appeared, as with empty input, which
                // deserves a clearer message than a truncated document.
                if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                    fail(QStringLiteral("документ не содержит рабочего набора"));
                failXml();
            }
        }
        if (m_xml.name() != Root)
            fail(QStringLiteral("корневой элемент '%1' вместо '%2'").arg(m_xml.name().toString(), Root));
        // The fallback of -1 makes a missing version fail the same test as 0 or a negative one.
        const int version = integer("version", -1);
        if (version < 1)
            fail(QStringLiteral("не указана версия формата"));
        // Checked before any content is read, so a newer file is reported as such and not as a
        // file with an unexpected element. Versions from 1 up to FormatVersion go through the same
        // code below.
        if (version > Workspace::FormatVersion)
            fail(QStringLiteral("рабочий набор записан более новой версией программы (формат %1, поддерживается %2)")
                     .arg(version)
                     .arg(Workspace::FormatVersion));
        ws.name = attribute("name");
        // Sections may come in any order or be missing, and a repeated section adds to the list
        // already read. This works because validate() resolves references only afterwards.
        while (nextChild()) {
            if (is("Sources")) {
                while (nextChild()) {
                    if (!is("Source"))
                        unexpected();
                    ws.sources.append(source());
                }
            } else if (is("Maps")) {
                while (nextChild()) {
                    if (!is("Map"))
                        unexpected();
                    ws.maps.append(map());
                }
            } else if (is("Windows")) {
                while (nextChild()) {
                    if (!is("Window"))
                        unexpected();
                    ws.windows.append(window());
                }
            } else
                unexpected();
        }
        // Nothing but comments and space may follow the root.
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            // A second root element or stray text after the first shows up as a parser error, and
            // the loop has to run to the end to meet it.
            if (token == QXmlStreamReader::Invalid)
                failXml();
        }
        return ws;
    }

private:
    QXmlStreamReader &m_xml;
};

// Puts the file name in front of a message, or only a general prefix when the text did not come
// from a file.
QString withOrigin(const QString &origin, const char *message)
{
    const QString text = QString::fromStdString(message);
    if (origin.isEmpty())
        return QStringLiteral("Рабочий набор: %1").arg(text);
    return QStringLiteral("Файл рабочего набора '%1': %2").arg(origin, text);
}

// Input is a QString for text in memory and a QByteArray for a file; given bytes, QXmlStreamReader
// works out the encoding itself.
template<class Input>
Workspace parse(const Input &input, const QString &origin)
{
    QXmlStreamReader xml(input);
    // Nothing from outside the document is ever read.
    xml.setEntityResolver(nullptr);
    try {
        Workspace ws = Reader(xml).document();
        // Runs on the complete model, where references can be resolved. Its messages name ids but
        // carry no line number, as the stream is already at its end.
        ws.validate();
        return ws;
    } catch (const WorkspaceError &e) {
        throw WorkspaceError(withOrigin(origin, e.what()));
    }
}

// ---- writing -----------------------------------------------------------

class Writer
{
public:
    // Appends to the given string, which must outlive the writer. The indentation falls between
    // elements only, where Reader::nextChild() skips it, and does not alter text content.
    explicit Writer(QString *out) : m_xml(out) { m_xml.setAutoFormatting(true); m_xml.setAutoFormattingIndent(1); }

    // Leaving out an empty value loses nothing as long as the reader fetches it with attribute(),
    // which returns an empty string when it is missing. Attributes read with required() must be
    // written unconditionally.
    void optional(const char *name, const QString &value)
    {
        if (!value.isEmpty())
            m_xml.writeAttribute(QLatin1String(name), value);
    }
    void number(const char *name, double value) { m_xml.writeAttribute(QLatin1String(name), utils::toString(value)); }
    void flag(const char *name, bool value)
    {
        m_xml.writeAttribute(QLatin1String(name), value ? QStringLiteral("true") : QStringLiteral("false"));
    }

    // The type is written even when empty because Reader::archive() insists on the attribute. The
    // tag is passed in, as the same form serves styles, fills and label renderers.
    void archive(const char *tag, const Archive &a)
    {
        m_xml.writeStartElement(QLatin1String(tag));
        m_xml.writeAttribute(QStringLiteral("type"), a.typeName);
        m_xml.writeCharacters(a.text);
        m_xml.writeEndElement();
    }

    void geometry(const char *tag, const Geometry &g)
    {
        m_xml.writeStartElement(QLatin1String(tag));
        m_xml.writeAttribute(QStringLiteral("type"), g.typeName);
        optional("srs", g.srsName);
        m_xml.writeCharacters(g.text);
        m_xml.writeEndElement();
    }

    // Writes the sections in the order sources, maps, windows. The stream accepts attributes only
    // directly after a start tag, so here and in the methods below the attributes of an element
    // must come before its text and children.
    void document(const Workspace &ws)
    {
        m_xml.writeStartDocument();
        m_xml.writeStartElement(Root);
        // The current format version is written, whatever version the workspace was loaded from.
        m_xml.writeAttribute(QStringLiteral("version"), QString::number(Workspace::FormatVersion));
        optional("name", ws.name);
        m_xml.writeStartElement(QStringLiteral("Sources"));
        for (const Source &s : ws.sources) {
            m_xml.writeStartElement(QStringLiteral("Source"));
            m_xml.writeAttribute(QStringLiteral("id"), s.id);
            m_xml.writeAttribute(QStringLiteral("kind"), s.kind);
            optional("name", s.name);
            optional("provider", s.providerId);
            optional("file", s.fileName);
            optional("dialect", s.dialectId);
            m_xml.writeCharacters(s.text);
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
        m_xml.writeStartElement(QStringLiteral("Maps"));
        for (const Map &m : ws.maps)
            map(m);
        m_xml.writeEndElement();
        m_xml.writeStartElement(QStringLiteral("Windows"));
        for (const Window &w : ws.windows)
            window(w);
        m_xml.writeEndElement();
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
    }

private:
    // Writes the viewport and then the layers. The layer order must be kept, since editableLayer
    // is stored as an index into it.
    void map(const Map &m)
    {
        m_xml.writeStartElement(QStringLiteral("Map"));
        m_xml.writeAttribute(QStringLiteral("id"), m.id);
        optional("srs", m.srsName);
        m_xml.writeAttribute(QStringLiteral("editableLayer"), QString::number(m.editableLayer));
        m_xml.writeStartElement(QStringLiteral("Viewport"));
        number("centerX", m.viewport.centerX);
        number("centerY", m.viewport.centerY);
        number("scale", m.viewport.scale);
        optional("srs", m.viewport.srsName);
        m_xml.writeEndElement();
        for (const Layer &l : m.layers) {
            m_xml.writeStartElement(QStringLiteral("Layer"));
            optional("source", l.sourceId);
            optional("name", l.name);
            flag("visible", l.visible);
            // The omitted value has to match the fallback in Reader::layer(). If one of them
            // changed alone, layers saved without the attribute would come back with another
            // opacity.
            if (l.opacity != 100)
                m_xml.writeAttribute(QStringLiteral("opacity"), QString::number(l.opacity));
            // The bounds are stored only while the limit is on; those of an unlimited layer come
            // back as 0.
            if (l.zoomLimited) {
                flag("zoomLimited", true);
                number("zoomMin", l.zoomMin);
                number("zoomMax", l.zoomMax);
            }
            optional("thematic", l.thematicKind);
            optional("attribute", l.thematicAttribute);
            optional("hotLink", l.hotLink);
            optional("overrides", l.overrides);
            optional("properties", l.properties);
            for (const Style &s : l.styles)
                archive("Style", s);
            // A class keeps its value even when empty, whereas type and upper bound are left out
            // if empty. The style is always written.
            for (const ThematicClass &c : l.thematicClasses) {
                m_xml.writeStartElement(QStringLiteral("Class"));
                optional("type", c.valueType);
                m_xml.writeAttribute(QStringLiteral("value"), c.value);
                optional("to", c.upper);
                archive("Style", c.style);
                m_xml.writeEndElement();
            }
            for (const ThematicParameter &p : l.thematicParameters) {
                m_xml.writeStartElement(QStringLiteral("Parameter"));
                m_xml.writeAttribute(QStringLiteral("name"), p.name);
                m_xml.writeAttribute(QStringLiteral("value"), p.value);
                m_xml.writeEndElement();
            }
            // Both children are always written, because the reader rejects a feature without a
            // geometry.
            for (const Feature &f : l.features) {
                m_xml.writeStartElement(QStringLiteral("Feature"));
                archive("Style", f.style);
                geometry("Geometry", f.geometry);
                m_xml.writeEndElement();
            }
            if (!l.labels.isEmpty())
                labels(l.labels);
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

    // Follows the rule of map(): values equal to the reader's fallback are left out, and the zoom
    // bounds go in only together with the flag.
    void labels(const Labels &b)
    {
        m_xml.writeStartElement(QStringLiteral("Labels"));
        flag("shown", b.shown);
        optional("attribute", b.attribute);
        if (b.overlap != 0)
            m_xml.writeAttribute(QStringLiteral("overlap"), QString::number(b.overlap));
        if (b.zoomLimited) {
            flag("zoomLimited", true);
            number("zoomMin", b.zoomMin);
            number("zoomMax", b.zoomMax);
        }
        // An empty type name means there is no renderer, so the element is left out and the reader
        // keeps a default Archive.
        if (!b.renderer.typeName.isEmpty())
            archive("Renderer", b.renderer);
        for (const CustomLabel &c : b.custom) {
            m_xml.writeStartElement(QStringLiteral("Label"));
            m_xml.writeAttribute(QStringLiteral("feature"), c.featureId);
            optional("text", c.text);
            if (c.angle != 0)
                number("angle", c.angle);
            if (c.endType != 0)
                m_xml.writeAttribute(QStringLiteral("endType"), QString::number(c.endType));
            // The x attribute doubles as the mark of a placed label, so it must be written even at
            // 0 and must be absent otherwise.
            if (c.placed) {
                number("x", c.x);
                number("y", c.y);
            }
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

    // Writes all attributes of the window first and then its items and legends in list order. The
    // conditions below mirror the fallbacks in Reader::window(), Reader::item() and
    // Reader::legend() and have to change together with them.
    void window(const Window &w)
    {
        m_xml.writeStartElement(QStringLiteral("Window"));
        m_xml.writeAttribute(QStringLiteral("id"), w.id);
        m_xml.writeAttribute(QStringLiteral("kind"), w.kind);
        optional("title", w.title);
        optional("map", w.mapId);
        optional("source", w.sourceId);
        flag("active", w.active);
        number("x", w.parameters.x);
        number("y", w.parameters.y);
        number("width", w.parameters.width);
        number("height", w.parameters.height);
        m_xml.writeAttribute(QStringLiteral("state"), QString::number(w.parameters.state));
        // Both sides must be positive, otherwise neither is written and both load as 0: a page of
        // 210 by 0 comes back as 0 by 0.
        if (w.pageWidth > 0 && w.pageHeight > 0) {
            number("pageWidth", w.pageWidth);
            number("pageHeight", w.pageHeight);
        }
        // Left out where they hold what a report has unless set.
        if (w.margins != QList<double>{10, 10, 10, 10})
            numbers("margins", w.margins);
        if (w.pagesAcross != 1)
            m_xml.writeAttribute(QStringLiteral("pagesAcross"), QString::number(w.pagesAcross));
        if (w.pagesDown != 1)
            m_xml.writeAttribute(QStringLiteral("pagesDown"), QString::number(w.pagesDown));
        // The reader does not touch the unit when the attribute is absent, so the value left out
        // here has to be the one Window starts with.
        if (w.unit != QLatin1String("mm"))
            m_xml.writeAttribute(QStringLiteral("unit"), w.unit);
        if (w.fill)
            flag("fill", true);
        if (!w.guidesX.isEmpty())
            numbers("guidesX", w.guidesX);
        if (!w.guidesY.isEmpty())
            numbers("guidesY", w.guidesY);
        for (const ReportItem &i : w.items) {
            m_xml.writeStartElement(QStringLiteral("Item"));
            m_xml.writeAttribute(QStringLiteral("id"), i.id);
            m_xml.writeAttribute(QStringLiteral("kind"), i.kind);
            optional("parent", i.parentId);
            optional("map", i.mapId);
            if (i.framed)
                flag("framed", true);
            if (i.hidden)
                flag("hidden", true);
            // A scale of 0 drops the centre too, so an item's centre survives saving only together
            // with a positive scale.
            if (i.scale > 0) {
                number("centerX", i.centerX);
                number("centerY", i.centerY);
                number("scale", i.scale);
            }
            optional("font", i.font);
            optional("barFrame", i.barFrameId);
            optional("barUnit", i.barUnit);
            if (i.barUnitMetres > 0)
                number("barUnitMetres", i.barUnitMetres);
            optional("source", i.sourceId);
            if (i.rowNumbers)
                flag("rowNumbers", true);
            // Counting starts from 1 by default, while firstRow below starts from 0 and a rowCount
            // of -1 is the default there.
            if (i.startNumber != 1)
                m_xml.writeAttribute(QStringLiteral("startNumber"), QString::number(i.startNumber));
            if (i.firstRow != 0)
                m_xml.writeAttribute(QStringLiteral("firstRow"), QString::number(i.firstRow));
            if (i.rowCount != -1)
                m_xml.writeAttribute(QStringLiteral("rowCount"), QString::number(i.rowCount));
            // Frame and style are written for every item, while fill and text appear only if they
            // hold something.
            geometry("Frame", i.frame);
            archive("Style", i.style);
            if (!i.fill.typeName.isEmpty())
                archive("Fill", i.fill);
            if (!i.text.isEmpty())
                m_xml.writeTextElement(QStringLiteral("Text"), i.text);
            // The order of the columns is the order of these elements, and a name listed twice is
            // written twice.
            for (const QString &column : i.columns) {
                m_xml.writeStartElement(QStringLiteral("Column"));
                m_xml.writeAttribute(QStringLiteral("name"), column);
                m_xml.writeEndElement();
            }
            m_xml.writeEndElement();
        }
        for (const LegendBlock &b : w.legends) {
            m_xml.writeStartElement(QStringLiteral("Legend"));
            optional("caption", b.caption);
            optional("subCaption", b.subCaption);
            optional("layer", b.source);
            optional("captionFont", b.captionFont);
            optional("textFont", b.textFont);
            if (b.columns != 1)
                m_xml.writeAttribute(QStringLiteral("columns"), QString::number(b.columns));
            if (b.framed)
                flag("framed", true);
            optional("background", b.background);
            // The row text is written even when empty, and hidden rows are stored with a flag
            // instead of being dropped, so the number and order of rows stay the same.
            for (const LegendBlock::Row &row : b.rows) {
                m_xml.writeStartElement(QStringLiteral("Row"));
                m_xml.writeAttribute(QStringLiteral("text"), row.text);
                if (row.hidden)
                    flag("hidden", true);
                m_xml.writeEndElement();
            }
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

    // Counterpart of Reader::numbers(), which splits at the spaces put in here.
    void numbers(const char *name, const QList<double> &values)
    {
        QStringList texts;
        for (double value : values)
            texts.append(utils::toString(value));
        m_xml.writeAttribute(QLatin1String(name), texts.join(QLatin1Char(' ')));
    }

    QXmlStreamWriter m_xml;
};

} // namespace

// Checks what cannot be judged from a single element: unique ids and references that resolve.
// Sources come first, then maps, then windows, so by the time a reference is looked up the ids of
// its targets are known to be non-empty and an empty reference finds nothing. The first problem
// found is thrown and the rest are not looked for.
void Workspace::validate() const
{
    // One set serves sources, maps, windows and report items together, so a map with id "a" and a
    // window with id "a" clash, as do items of two different windows.
    QSet<QString> ids;
    const auto addId = [&ids](const QString &id) {
        if (id.isEmpty())
            throw WorkspaceError(QStringLiteral("пустой идентификатор"));
        if (ids.contains(id))
            throw WorkspaceError(QStringLiteral("идентификатор '%1' повторяется").arg(id));
        ids.insert(id);
    };
    for (const Source &s : sources) {
        addId(s.id);
        if (s.kind.isEmpty())
            throw WorkspaceError(QStringLiteral("у источника '%1' не указан вид").arg(s.id));
    }
    for (const Map &m : maps) {
        addId(m.id);
        checkViewport(m.viewport);
        if (m.editableLayer < -1 || m.editableLayer >= m.layers.size())
            throw WorkspaceError(QStringLiteral("номер изменяемого слоя %1 вне списка слоёв").arg(m.editableLayer));
        // Cosmetic layers are exempt, as they need no source; the others must name one that
        // exists.
        for (const Layer &l : m.layers)
            if (!l.isCosmetic() && !source(l.sourceId))
                throw WorkspaceError(QStringLiteral("слой карты '%1' ссылается на отсутствующий источник '%2'").arg(m.id, l.sourceId));
    }
    for (const Window &w : windows) {
        addId(w.id);
        checkParameters(w.parameters);
        // Map and legend windows need an existing map. The map id of other window kinds is not
        // checked.
        if ((w.kind == WindowKind::Map || w.kind == WindowKind::Legend) && !map(w.mapId))
            throw WorkspaceError(QStringLiteral("окно '%1' ссылается на отсутствующую карту '%2'").arg(w.id, w.mapId));
        if (w.kind == WindowKind::Table && !source(w.sourceId))
            throw WorkspaceError(QStringLiteral("окно '%1' ссылается на отсутствующий источник '%2'").arg(w.id, w.sourceId));
        // Holds the ids of this window only, so a parent or scale bar reference cannot reach into
        // another window.
        QSet<QString> itemIds;
        for (const ReportItem &i : w.items) {
            addId(i.id);
            itemIds.insert(i.id);
            if ((i.kind == ReportItemKind::MapFrame || i.kind == ReportItemKind::Legend) && !map(i.mapId))
                throw WorkspaceError(QStringLiteral("элемент отчёта '%1' ссылается на отсутствующую карту '%2'").arg(i.id, i.mapId));
        }
        // A second pass is needed because an item may name one that follows it in the list; in a
        // single pass such a forward reference would look missing.
        for (const ReportItem &i : w.items) {
            if (!i.parentId.isEmpty() && !itemIds.contains(i.parentId))
                throw WorkspaceError(QStringLiteral("элемент отчёта '%1' ссылается на отсутствующий элемент '%2'").arg(i.id, i.parentId));
            // Here an empty reference is an error, unlike parentId, which may be empty for an item
            // without a parent.
            if (i.kind == ReportItemKind::ScaleBar && !itemIds.contains(i.barFrameId))
                throw WorkspaceError(QStringLiteral("линейка '%1' ссылается на отсутствующую карту отчёта '%2'").arg(i.id, i.barFrameId));
            if (i.kind == ReportItemKind::Table && !source(i.sourceId))
                throw WorkspaceError(QStringLiteral("таблица отчёта '%1' ссылается на отсутствующий источник '%2'").arg(i.id, i.sourceId));
        }
    }
}

// The assignment happens only after parsing and validation have succeeded, so a WorkspaceError
// leaves the current contents untouched.
void Workspace::loadFromString(const QString &text)
{
    *this = parse(text, QString());
}

void Workspace::loadFile(const QString &path)
{
    QFile file(path);
    // A failure to open gets its own message with the reason from the system. Errors in the
    // content come from parse(), which adds the path, and they too leave this object unchanged.
    if (!file.open(QIODevice::ReadOnly))
        throw WorkspaceError(QStringLiteral("Невозможно открыть файл рабочего набора '%1': %2").arg(path, file.errorString()));
    *this = parse(file.readAll(), path);
}

QString Workspace::saveString() const
{
    // Comes before writing so that a model the same checks would refuse on loading is not written
    // out. The exception carries no file name.
    validate();
    QString text;
    Writer(&text).document(*this);
    return text;
}

// The whole text is built in memory before the file is opened, so a workspace that fails
// validation does not touch the disk. The path is added to the message here because saveString()
// does not know it.
void Workspace::saveFile(const QString &path) const
{
    QString text;
    try {
        text = saveString();
    } catch (const WorkspaceError &e) {
        throw WorkspaceError(withOrigin(path, e.what()));
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If an earlier
    // step fails, it is discarded and the existing file keeps its contents.
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // The order of the tests matters: a failed open or a short write skips commit(). The count is
    // compared in bytes of the UTF-8 form, which for Cyrillic text is larger than the length of
    // the string.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw WorkspaceError(QStringLiteral("Невозможно записать файл рабочего набора '%1': %2").arg(path, file.errorString()));
}

} // namespace norvia::gui::mxp
