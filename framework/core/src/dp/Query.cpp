/*
 * Supplies readable query descriptions, two cursors over features and the exceptions that quote
 * those descriptions. InMemorySequence walks a ready list, while CursorWithBuffer pulls features
 * from a source cursor on demand and keeps them. In both, moveNext() must succeed before there is
 * a current feature to read.
 */
#include <norvia/dp/Cursor.h>
#include <norvia/dp/Query.h>

#include <norvia/utils/ToString.h>

namespace norvia::dp {

TableQuery::~TableQuery() = default;

QString QuerySelectAll::description() const
{
    return QStringLiteral("select all");
}

QString QuerySelectById::description() const
{
    return QStringLiteral("select by %1 ids").arg(m_ids.size());
}

QString QuerySelectInMbr::description() const
{
    return QStringLiteral("select in rectangle %1").arg(utils::toString(m_rect.rect()));
}

QString QuerySelectInObject::description() const
{
    return QStringLiteral("select in object");
}

QString QuerySelectWithFilter::description() const
{
    return QStringLiteral("select where %1").arg(m_filter);
}

bool InMemorySequence::moveNext()
{
    // The index stops at the size, so calls after the end keep returning false.
    if (m_index < m_features.size())
        ++m_index;
    return m_index < m_features.size();
}

FeaturePtr CursorWithBuffer::item() const
{
    // Null is returned before the first feature and past the last one.
    return m_index >= 0 && m_index < m_buffer.size() ? m_buffer[m_index] : nullptr;
}

bool CursorWithBuffer::moveNext()
{
    // Buffered features are served first; the source is advanced only once the buffer is used up.
    if (m_index + 1 < m_buffer.size()) {
        ++m_index;
        return true;
    }
    if (!m_sourceDone && m_source && m_source->moveNext()) {
        m_buffer.append(m_source->item());
        ++m_index;
        return true;
    }
    // Remembering the end keeps later calls from advancing an exhausted source. It is also what
    // atEnd() tests, so that stays false on the last feature until a further moveNext() fails.
    m_sourceDone = true;
    m_index = m_buffer.size();
    return false;
}

bool CursorWithBuffer::atEnd() const
{
    return m_sourceDone && m_index >= m_buffer.size();
}

} // namespace norvia::dp

namespace norvia::err {

UnsupportedQuery::UnsupportedQuery(const QString &table, const dp::TableQuery &query)
    : std::logic_error(QStringLiteral("Table '%1' does not support the query: %2").arg(table, query.description()).toStdString())
{
}

QueryRuntimeError::QueryRuntimeError(const QString &table, const dp::TableQuery &query)
    : std::runtime_error(QStringLiteral("Query on table '%1' failed: %2").arg(table, query.description()).toStdString())
{
}

} // namespace norvia::err
