#pragma once
// TAB files that point at a drawing and keep the user's coordinate system
// and view orientation, so that opening one reopens the drawing with both.

#include <norvia/drawings/DwgDgnFileDefinition.h>

#include <norvia/dp/TabFileExtension.h>

namespace norvia::drawings {

class DwgDgnTabFileExtension : public dp::TabFileExtension
{
    Q_OBJECT
public:
    using dp::TabFileExtension::TabFileExtension;

    // A header whose file has a drawing's suffix, in any letter case.
    bool isSupport(const dp::TabFileParser &parser) const override;
    QString providerId() const override { return QStringLiteral("DwgDgnFileProvider"); }
    // std::logic_error for another suffix or a malformed orientation.
    dp::DataSourceDefinitionPtr sourceDefinition(const dp::TabFileParser &parser) const override;
    dp::DataObjectPropertiesPtr objectProperties(const dp::TabFileParser &parser) const override;

protected:
    // 1 written, 2 for an object that is no drawing; an error naming the
    // path when the file cannot be written.
    int exportToTabFile_impl(dp::DataObject *object, const QFileInfo &tabFile, dp::DataProvider *provider) override;
};

void writeDrawingTabFile(const QString &path, const DwgDgnFileDefinition &definition);

} // namespace norvia::drawings
