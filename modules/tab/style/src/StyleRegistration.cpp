/*
 * Makes the style classes creatable by name and gives the geometry code its text sizing.
 * registerTorvelStyles() pairs each class name with a factory that returns a new default-made
 * object, so a reader that knows just the name can build the object and then load it. The same
 * call installs a sizing object whose default and loaded text styles are both TorvelTextStyleData.
 */
#include <norvia/style/StyleRegistration.h>

#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelCollectionStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>
#include <norvia/style/TorvelTextSelectionStyle.h>
#include <norvia/style/TorvelTextStyleData.h>

#include <norvia/tab/geometry/TextStyleSizing.h>

#include <norvia/serialization/Serializable.h>

namespace norvia {

namespace {

// Texts are sized by the family's text style; the default one is made on
// first use, once fonts can be had.
class TorvelTextSizing : public geometry::TextStyleSizing
{
public:
    const geometry::TextSizeSource &defaultStyle() const override
    {
        // A function-local static is built once, by the first caller, even when several threads
        // arrive together. Later calls return the same object.
        static const TorvelTextStyleData style;
        return style;
    }
    std::unique_ptr<geometry::TextSizeSource> loadStyle(serialization::InputArchive &archive,
                                                        quint16 version) const override
    {
        // The style starts with its defaults and load() then fills it from the archive. Ownership
        // passes to the caller.
        auto style = std::make_unique<TorvelTextStyleData>();
        load(archive, *style, version);
        return style;
    }
};

} // namespace

void registerTorvelStyles()
{
    using serialization::Serializable;
    // The name has to equal what class_id() returns for the class, as it does for TorvelFillStyle.
    Serializable::registerType(QStringLiteral("TorvelLineStyle"), [] { return new TorvelLineStyle(); });
    Serializable::registerType(QStringLiteral("TorvelFillStyle"), [] { return new TorvelFillStyle(); });
    Serializable::registerType(QStringLiteral("TorvelPolygonStyle"), [] { return new TorvelPolygonStyle; });
    Serializable::registerType(QStringLiteral("TorvelCollectionStyle"), [] { return new TorvelCollectionStyle; });
    Serializable::registerType(QStringLiteral("FontSymbolStyle"), [] { return new FontSymbolStyle; });
    Serializable::registerType(QStringLiteral("PictureSymbolStyle"), [] { return new PictureSymbolStyle(); });
    Serializable::registerType(QStringLiteral("Torvel3SymbolStyle"), [] { return new Torvel3SymbolStyle(); });
    Serializable::registerType(QStringLiteral("OverrideTorvelTextStyle"), [] { return new OverrideTorvelTextStyle; });
    Serializable::registerType(QStringLiteral("TorvelTextSelectionStyle"), [] { return new TorvelTextSelectionStyle; });
    // Static, so a reference held by the geometry code stays valid after this function returns.
    static const TorvelTextSizing sizing;
    geometry::installTextStyleSizing(sizing);
}

} // namespace norvia
