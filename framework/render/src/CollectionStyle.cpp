/*
 * Draws a geometry with the style kept for its geometry class. The parts are pairs of class and
 * style, at most one per class id when added through setStyle(). Drawing asks the style manager
 * for the geometry's class, looks the part up by that class's id and hands the geometry on to it;
 * a geometry without a part is not drawn. Copies clone their parts, and archives store class ids,
 * which loading turns back into classes through the manager.
 */
#include <norvia/render/CollectionStyle.h>

#include <norvia/serialization/Serialization.h>

namespace norvia::render {

namespace {
const bool registered = [] {
    serialization::Serializable::registerType(QStringLiteral("CollectionStyle"), [] { return new CollectionStyle; });
    return true;
}();
} // namespace

CollectionStyle::CollectionStyle() : m_manager(&GeometryStyleManager::instance()) {}

CollectionStyle::CollectionStyle(const ClassStylePairs &pairs) : CollectionStyle()
{
    for (const auto &pair : pairs)
        setStyle(pair.first, pair.second);
}

CollectionStyle::CollectionStyle(const CollectionStyle &other) : Style(other), m_manager(other.m_manager)
{
    // Cloned, so changing a part of the copy leaves the original's part alone.
    for (const auto &pair : other.m_pairs)
        m_pairs.append({pair.first, clonedStyle(pair.second)});
}

CollectionStyle &CollectionStyle::operator=(const CollectionStyle &other)
{
    // Without this test, assigning an object to itself would clear the very pairs about to be
    // copied.
    if (this != &other) {
        m_manager = other.m_manager;
        m_pairs.clear();
        for (const auto &pair : other.m_pairs)
            m_pairs.append({pair.first, clonedStyle(pair.second)});
    }
    return *this;
}

QString CollectionStyle::class_id() const
{
    return QStringLiteral("CollectionStyle");
}

CollectionStyle *CollectionStyle::clone() const
{
    return new CollectionStyle(*this);
}

void CollectionStyle::setStyle(const GeometryStyleClassPtr &cls, const StylePtr &style)
{
    if (!cls)
        return;
    // Replacing the pair with the same id keeps ids unique, which isEqual_impl() relies on when it
    // compares only the first match.
    for (auto &pair : m_pairs)
        if (pair.first->id() == cls->id()) {
            pair = {cls, style};
            return;
        }
    m_pairs.append({cls, style});
}

void CollectionStyle::setStyle(const QString &id, const StylePtr &style)
{
    if (!m_manager)
        return;
    // An id the manager does not know changes nothing.
    if (const auto cls = m_manager->geometryStyleClass(id))
        setStyle(cls, style);
}

StylePtr CollectionStyle::style(const QString &id) const
{
    for (const auto &pair : m_pairs)
        if (pair.first->id() == id)
            return pair.second;
    return nullptr;
}

StylePtr CollectionStyle::style(const GeometryStyleClassPtr &cls) const
{
    return cls ? style(cls->id()) : nullptr;
}

StylePtr CollectionStyle::style(const geometry::GeometryConstPtr &geometry) const
{
    if (!geometry)
        return nullptr;
    // The manager alone decides the class here: when it finds none, or there is no part for it,
    // the result is null and the pairs are not tried in turn.
    if (m_manager)
        return style(m_manager->geometryStyleClass(*geometry));
    // Without a manager the classes are asked themselves, and the first that accepts the geometry
    // wins, so the order of the pairs matters.
    for (const auto &pair : m_pairs)
        if (pair.first->accepts(*geometry))
            return pair.second;
    return nullptr;
}

void CollectionStyle::draw_impl(const geometry::GeometryConstPtr &geometry, const Context &ctx) const
{
    if (const StylePtr part = style(geometry))
        part->draw(geometry, ctx);
}

bool CollectionStyle::isEqual_impl(const Style *other) const
{
    const auto *o = dynamic_cast<const CollectionStyle *>(other);
    if (!o || o->class_id() != class_id() || o->m_pairs.size() != m_pairs.size())
        return false;
    // Order does not count: with equal sizes and unique ids, finding each of our classes in the
    // other is enough. Line then area equals area then line.
    for (const auto &pair : m_pairs) {
        bool found = false;
        for (const auto &theirs : o->m_pairs)
            if (theirs.first->id() == pair.first->id()) {
                found = style_equal(pair.second, theirs.second);
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

// One "part" item per class: the class id and the style.
void CollectionStyle::save(serialization::OutputArchive &archive, quint16) const
{
    for (const auto &pair : m_pairs) {
        archive.openItem({"part", 0});
        try {
            serialization::saveItem(archive, {"geometryClass", 0}, pair.first->id());
            serialization::saveNestedItem(archive, {"style", 1}, pair.second);
        } catch (const std::logic_error &) {
            // The item is closed before the error goes on, so the archive is not left inside this
            // part; the original exception stays nested in the new one.
            archive.closeItem();
            std::throw_with_nested(serialization::OutputArchiveException(QStringLiteral("part")));
        }
        archive.closeItem();
    }
}

// Parts of classes nobody knows are left out.
void CollectionStyle::load(serialization::InputArchive &archive, quint16)
{
    const GeometryStyleManager &manager = m_manager ? *m_manager : GeometryStyleManager::instance();
    while (archive.openItem({"part", 0})) {
        QString id;
        StylePtr style;
        serialization::loadItem(archive, {"geometryClass", 0}, id);
        serialization::loadNestedItem(archive, {"style", 1}, style);
        archive.closeItem();
        // For an unknown id the class is null, which setStyle() ignores; a repeated id replaces
        // the part read before.
        setStyle(manager.geometryStyleClass(id), style);
    }
}

} // namespace norvia::render
