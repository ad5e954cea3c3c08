#pragma once
// Queries on tables. Every query names the attributes it wants; the table
// answers with a cursor (select) or a number (count).

#include <norvia/dp/Feature.h>
#include <norvia/dp/GeoRect.h>

#include <QStringList>

#include <memory>
#include <stdexcept>

namespace norvia::geometry {
class Geometry;
}

namespace norvia::dp {

class TableQuery
{
public:
    explicit TableQuery(QStringList names = {}) : m_names(std::move(names)) {}
    virtual ~TableQuery();

    const QStringList &names() const { return m_names; }
    void setNames(const QStringList &names) { m_names = names; }
    // A short text for messages and logs.
    virtual QString description() const = 0;

private:
    QStringList m_names;
};

class QuerySelectAll : public TableQuery
{
public:
    using TableQuery::TableQuery;
    QString description() const override;
};

class QuerySelectById : public TableQuery
{
public:
    QuerySelectById(QList<FeatureId> ids, QStringList names = {}) : TableQuery(std::move(names)), m_ids(std::move(ids)) {}
    const QList<FeatureId> &ids() const { return m_ids; }
    QString description() const override;

private:
    QList<FeatureId> m_ids;
};

class QuerySelectInMbr : public TableQuery
{
public:
    QuerySelectInMbr(GeoRect rect, QStringList names = {}) : TableQuery(std::move(names)), m_rect(std::move(rect)) {}
    const GeoRect &rect() const { return m_rect; }
    QString description() const override;

private:
    GeoRect m_rect;
};

class QuerySelectInObject : public TableQuery
{
public:
    QuerySelectInObject(std::shared_ptr<const geometry::Geometry> geometry, QStringList names = {})
        : TableQuery(std::move(names)), m_geometry(std::move(geometry))
    {
    }
    const std::shared_ptr<const geometry::Geometry> &geometry() const { return m_geometry; }
    QString description() const override;

private:
    std::shared_ptr<const geometry::Geometry> m_geometry;
};

// Features whose values pass a condition in the application's SQL.
class QuerySelectWithFilter : public TableQuery
{
public:
    QuerySelectWithFilter(QString filter, QStringList names = {}) : TableQuery(std::move(names)), m_filter(std::move(filter)) {}
    const QString &filter() const { return m_filter; }
    QString description() const override;

private:
    QString m_filter;
};

} // namespace norvia::dp

namespace norvia::err {

// A table asked for a query kind it does not answer.
class UnsupportedQuery : public std::logic_error
{
public:
    UnsupportedQuery(const QString &table, const dp::TableQuery &query);
};

// A query that failed while it ran; the cause is nested.
class QueryRuntimeError : public std::runtime_error
{
public:
    QueryRuntimeError(const QString &table, const dp::TableQuery &query);
};

} // namespace norvia::err
