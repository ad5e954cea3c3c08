/*
 * Builds a MIF service with the style and geometry extensions registered, so that a test can parse
 * a clause string in one call. The constructor does the whole setup, and the object is then used
 * through const methods. Reading gives an array with the geometry in slot 0 and the style in slot
 * 1; the typed helpers pick one slot and cast it, and parse errors pass through to the caller.
 */
#pragma once
// A MIF service that knows every clause of the TAB family, and short ways
// to read one clause.

#include <norvia/tab/mif/GeometryMifExtensions.h>
#include <norvia/tab/mif/StyleMifExtensions.h>

#include <norvia/mif/MifService.h>
#include <norvia/style/TorvelPatternManager.h>
#include <norvia/testing/QtPrinters.h>

#include <QDir>

#include <memory>
#include <ostream>
#include <vector>

namespace mif_test {

using namespace norvia;
using namespace norvia::geometry;

class FamilyMifService
{
public:
    FamilyMifService()
    {
        // The static initialiser loads the pen patterns once per process, however many services
        // are built, because the pattern manager is a shared instance.
        static const bool pens = [] {
            TorvelPatternManager::instance().reloadPatterns(QDir(QStringLiteral(":/TorvelStyles/Pen")));
            return true;
        }();
        Q_UNUSED(pens)
        m_extensions.push_back(std::make_unique<LineStyleMifExtension>());
        m_extensions.push_back(std::make_unique<FillStyleMifExtension>());
        m_extensions.push_back(std::make_unique<SymbolStyleMifExtension>());
        m_extensions.push_back(std::make_unique<TextStyleMifExtension>());
        m_extensions.push_back(std::make_unique<RectangleMifExtension>());
        m_extensions.push_back(std::make_unique<RoundRectangleMifExtension>());
        m_extensions.push_back(std::make_unique<EllipseMifExtension>());
        m_extensions.push_back(std::make_unique<ArcMifExtension>());
        m_extensions.push_back(std::make_unique<TextMifExtension>());
        // The service is handed references while m_extensions owns the objects. They live on the
        // heap, so growth of the vector does not move them.
        for (const auto &e : m_extensions)
            m_service.registerExtension(*e);
    }

    const MifService &service() const { return m_service; }

    SerializableArray read(const QString &clause) const { return m_service.loadObject(clause); }

    template <class Kind>
    std::shared_ptr<Kind> geometry(const QString &clause) const
    {
        const SerializableArray objects = read(clause);
        return objects.empty() ? nullptr : std::dynamic_pointer_cast<Kind>(objects[0]);
    }

    template <class Kind>
    std::shared_ptr<Kind> style(const QString &clause) const
    {
        const SerializableArray objects = read(clause);
        // Null can mean a missing second entry, an empty style slot or a style of another kind.
        return objects.size() < 2 ? nullptr : std::dynamic_pointer_cast<Kind>(objects[1]);
    }

private:
    MifService m_service;
    std::vector<std::unique_ptr<MifExtension>> m_extensions;
};

} // namespace mif_test
