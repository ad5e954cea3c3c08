#pragma once
// A data source that is a folder (a tile pyramid, a folder of files).

#include <norvia/dp/Definitions.h>

#include <QDir>

namespace norvia::dp {

class CatalogDefinition : public DataSourceDefinition
{
public:
    CatalogDefinition() = default;
    explicit CatalogDefinition(const QDir &dir) : m_dir(dir) {}

    QString class_id() const override { return QStringLiteral("CatalogDefinition"); }
    std::shared_ptr<DataSourceDefinition> clone() const override { return std::make_shared<CatalogDefinition>(*this); }
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    // The same folder, however it was written.
    bool isSameSource(const DataSourceDefinition &other) const override;
    QUrl url() const override { return QUrl::fromLocalFile(m_dir.absolutePath()); }

    const QDir &dir() const { return m_dir; }

private:
    QDir m_dir;
};

} // namespace norvia::dp
