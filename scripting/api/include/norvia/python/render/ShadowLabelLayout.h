#pragma once
// One label section's layout as a script holds it: the position around the
// anchor (0 centred, 1 to 8 round from bottom right), the offsets and
// whether the section's labels show inside collections.

#include <QSize>
#include <Qt>

namespace norvia::python::render {

class ShadowLabelLayout
{
public:
    using Position = int;

    // The edges of the position; none for 0 or a value outside 1 to 8.
    static Qt::Edges toQt(Position position);
    // The position of exactly these edges; 0 for any other set.
    static Position fromQt(Qt::Edges edges);

    Position get_pos() const { return m_position; }
    void set_pos(Position position) { m_position = position; }
    QSize get_offset() const { return m_offset; }
    void set_offset(const QSize &offset) { m_offset = offset; }
    bool get_visible() const { return m_visible; }
    void set_visible(bool visible) { m_visible = visible; }

private:
    Position m_position = 0;
    QSize m_offset{2, 2};
    bool m_visible = true;
};

} // namespace norvia::python::render
