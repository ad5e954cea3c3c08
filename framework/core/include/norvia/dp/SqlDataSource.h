#pragma once
// A data source that answers SQL: its objects are tables and views by name
// or free queries, all opened through openDataObject. A JSON definition names
// the object under "object" and may carry a free query under "sql".

#include <norvia/dp/DataSource.h>

#include <memory>

namespace norvia::dp {

class SqlMaker;

class SqlDataSource : public DataSource
{
    Q_OBJECT
public:
    ~SqlDataSource() override;

    bool canOpenJson() const override { return true; }
    // The dialect of the database.
    virtual std::shared_ptr<SqlMaker> sqlMaker() const = 0;
    // A free query when the text is not empty, else the named table or view.
    virtual DataObjectDefinitionPtr customObjectDefinition(const QString &name, const QString &sql) const;

protected:
    using DataSource::DataSource;
    DataObjectPtr openJson_impl(const JsonDefinition &definition) override;
};

} // namespace norvia::dp
