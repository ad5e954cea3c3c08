// Names the library fixes when it is loaded, whatever happens afterwards.

#include <norvia/style/SymbolPickerCollections.h>

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

namespace norvia {
namespace {

// Translates every text.
class EverythingTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *, const char *, const char *, int) const override { return QStringLiteral("Raster"); }
};

TEST(LoadTimeNames, PictureCollectionKeepsItsNameUnderALaterTranslator)
{
    EverythingTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    ASSERT_EQ(QObject::tr("Растровые символы"), "Raster");
    const QString name = SymbolPickerCollections::rootCollectionName();
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(name, QStringLiteral("Растровые символы"));
}

} // namespace
} // namespace norvia
