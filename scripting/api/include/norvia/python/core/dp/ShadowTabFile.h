#pragma once
// TAB files for open data objects of other formats, written by the provider
// extensions that know them, and the TAB name a script would give an object.

#include <norvia/dp/DataObject.h>

#include <QFileInfo>
#include <QPointer>

#include <memory>

namespace norvia {
class Core;
}

namespace norvia::python::core::dp {

class ShadowTabFile
{
public:
    // Not owned; a core gone since writes nothing.
    explicit ShadowTabFile(Core *core) : m_core(core) {}

    // Whether an extension wrote the file; false when none writes such objects.
    bool generateTab(const std::shared_ptr<norvia::dp::DataObject> &object, const QFileInfo &file) const;
    // The object's file with the suffix "tab"; for other sources its name in
    // the last save folder (the documents folder when that is gone).
    QString suggestTabName(const std::shared_ptr<norvia::dp::DataObject> &object) const;

private:
    QPointer<Core> m_core;
};

} // namespace norvia::python::core::dp
