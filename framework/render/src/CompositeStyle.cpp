/*
 * Draws one geometry with several styles in turn, so later styles paint over earlier ones. The
 * list's order therefore counts in drawing, in comparison and in the archive.
 */
#include <norvia/render/CompositeStyle.h>

#include <norvia/serialization/Serialization.h>

namespace norvia::render {

namespace {
const bool registered = [] {
    serialization::Serializable::registerType(QStringLiteral("CompositeStyle"), [] { return new CompositeStyle; });
    return true;
}();
} // namespace

CompositeStyleHelper::~CompositeStyleHelper() = default;

void CompositeStyleHelper::append(const StylePtr &style)
{
    m_styles.append(style);
}

// The helper base is built empty on purpose: copying it would share the other's style objects,
// while the loop fills the list with clones.
CompositeStyle::CompositeStyle(const CompositeStyle &other) : Style(other), CompositeStyleHelper()
{
    for (const StylePtr &style : other.m_styles)
        m_styles.append(clonedStyle(style));
}

QString CompositeStyle::class_id() const
{
    return QStringLiteral("CompositeStyle");
}

CompositeStyle *CompositeStyle::clone() const
{
    return new CompositeStyle(*this);
}

void CompositeStyle::save(serialization::OutputArchive &archive, quint16) const
{
    serialization::saveNestedItem(archive, {"styles", 0}, m_styles);
}

void CompositeStyle::load(serialization::InputArchive &archive, quint16)
{
    QList<StylePtr> styles;
    // Reading into a local list first means that a missing item leaves the present styles
    // untouched.
    if (!serialization::loadNestedItem(archive, {"styles", 0}, styles))
        return;
    m_styles.clear();
    for (const StylePtr &style : styles)
        if (style)
            m_styles.append(style);
}

void CompositeStyle::draw_impl(const geometry::GeometryConstPtr &geometry, const Context &ctx) const
{
    for (const StylePtr &style : m_styles)
        if (style)
            style->draw(geometry, ctx);
}

bool CompositeStyle::isEqual_impl(const Style *other) const
{
    const auto *o = dynamic_cast<const CompositeStyle *>(other);
    if (!o || o->class_id() != class_id() || o->m_styles.size() != m_styles.size())
        return false;
    // Compared position by position: the same two styles in swapped order are not equal.
    for (int i = 0; i < m_styles.size(); ++i)
        if (!style_equal(m_styles.at(i), o->m_styles.at(i)))
            return false;
    return true;
}

} // namespace norvia::render
