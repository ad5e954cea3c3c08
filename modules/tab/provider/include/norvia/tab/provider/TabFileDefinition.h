#pragma once
// The data-source definition of a TAB file: the file, the version of new
// headers, and (from the header, never stored) the external data file and
// the source kind.

#include <norvia/dp/Definitions.h>
#include <norvia/dp/TabFileParser.h>

#include <QFileInfo>

namespace norvia {

class TabFileDefinition : public dp::FileDefinition
{
public:
    static constexpr int DefaultTabVersion = 800;

    TabFileDefinition() = default;
    explicit TabFileDefinition(const QString &path) : dp::FileDefinition(path) {}

    QString class_id() const override { return QStringLiteral("TabFileDefinition"); }
    std::shared_ptr<dp::DataSourceDefinition> clone() const override { return std::make_shared<TabFileDefinition>(*this); }
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    void load(serialization::InputArchive &archive, quint16 version) override;

    int tabVersion() const { return m_tabVersion; }
    void setTabVersion(int version) { m_tabVersion = version; }
    const QFileInfo &externalFile() const { return m_externalFile; }
    void setExternalFile(const QFileInfo &file) { m_externalFile = file; }
    dp::TabFileParser::TypeSource typeSource() const { return m_typeSource; }
    void setTypeSource(dp::TabFileParser::TypeSource type) { m_typeSource = type; }

private:
    int m_tabVersion = DefaultTabVersion;
    QFileInfo m_externalFile;
    dp::TabFileParser::TypeSource m_typeSource = dp::TabFileParser::Unknown;
};

} // namespace norvia
