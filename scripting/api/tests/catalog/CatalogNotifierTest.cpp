// What scripts hear of a data catalog's changes: the change as a JSON
// object for objects and the selection, dataSourcesUpdated for sources,
// the names of objects added and removed; cosmetic tables stay silent.

#include <norvia/core/sql/QueryTable.h>
#include <norvia/python/core/dp/ShadowDataCatalog.h>
#include <norvia/render/CosmeticLayer.h>
#include <norvia/render/CosmeticTable.h>

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace dp = norvia::python::core::dp;
using norvia::dp::CatalogUpdateReason;
using norvia::dp::DataCatalog;

namespace {

// An empty table: no columns, no rows, no query. The tests here read nothing from it but its name,
// which is what the notifier reports.
std::shared_ptr<norvia::sql::QueryTable> table(const QString &name)
{
    return std::make_shared<norvia::sql::QueryTable>(name, norvia::dp::TableSchema(), QVector<QVector<QVariant>>{},
                                                     norvia::sql::DialectQuery{}, QStringList{});
}

// Everything the notifier emitted, in order, as text.
struct Heard
{
    // All four signals write to one log, so a check on the list also fixes their order relative to
    // each other, not just their presence. The lambdas capture this, so the object has to stay
    // where it was built.
    explicit Heard(const dp::ShadowDataCatalog &catalog)
    {
        auto *notifier = catalog.notifier();
        QObject::connect(notifier, &dp::ShadowDataCatalogNotifier::updated, &context, [this](const QJsonObject &change) {
            log.append(QString::fromUtf8(QJsonDocument(change).toJson(QJsonDocument::Compact)));
        });
        QObject::connect(notifier, &dp::ShadowDataCatalogNotifier::dataSourcesUpdated, &context,
                         [this] { log.append(QStringLiteral("sources")); });
        QObject::connect(notifier, &dp::ShadowDataCatalogNotifier::added, &context,
                         [this](const QString &name) { log.append(QStringLiteral("added ") + name); });
        QObject::connect(notifier, &dp::ShadowDataCatalogNotifier::removed, &context,
                         [this](const QString &name) { log.append(QStringLiteral("removed ") + name); });
    }
    QObject context; // the connections end with it
    QStringList log;
};

TEST(CatalogNotifier, TurnsEachReasonIntoWhatScriptsHear)
{
    DataCatalog catalog;
    const dp::ShadowDataCatalog wrapper(&catalog);
    const auto towns = table(QStringLiteral("towns"));
    const norvia::render::CosmeticLayer layer;
    const auto cosmetic = std::make_shared<norvia::dp::CosmeticTable>(layer);
    // The operation is a set of bits, and the cases pin down how combinations are told. 0x06 is
    // 0x04 with 0x02: the object part reads "removed" though 0x04 alone reads "added", and the
    // 0x02 part still gives "sources". 0x14 is 0x10 with 0x04 and reads "added", not
    // "nameChanged". Without an object the JSON has no "name" and no name signal follows.
    const struct
    {
        int operation;
        std::shared_ptr<QObject> object;
        QStringList heard;
    } cases[] = {
        {0x08, towns, {R"({"name":"towns","operation":"removed"})", "removed towns"}},
        {0x02, nullptr, {"sources"}},
        {0x01, nullptr, {"sources"}},
        {0x06, nullptr, {R"({"operation":"removed"})", "sources"}},
        {0x04, nullptr, {R"({"operation":"added"})"}},
        {0x14, towns, {R"({"name":"towns","operation":"added"})"}},
        {0x10, towns, {R"({"name":"towns","operation":"nameChanged"})"}},
        {0x80, nullptr, {R"({"operation":"selectionChanged"})"}},
        {0x20, nullptr, {}},
        {0x40, towns, {}},
        {0x08, cosmetic, {}},
        {0x04, cosmetic, {}},
    };
    for (const auto &c : cases) {
        // The trace prints the operation in decimal, so a failure in case 0x14 shows as 20.
        SCOPED_TRACE(c.operation);
        // A new listener for each case starts with an empty log, and the one before has already
        // dropped its connections.
        Heard heard(wrapper);
        // The signal is emitted by hand, so the catalog stays empty and reasons can be tried in
        // any combination. The check comes right after with no event loop, so delivery has to be
        // synchronous.
        emit catalog.updated(CatalogUpdateReason(c.operation, c.object));
        EXPECT_EQ(heard.log, c.heard);
    }
}

TEST(CatalogNotifier, HearsTheCatalogsOwnChangesAndEndsWithIt)
{
    // Held by pointer so that the catalog can be destroyed halfway while the wrapper lives on.
    auto catalog = std::make_unique<DataCatalog>();
    const dp::ShadowDataCatalog wrapper(catalog.get());
    Heard heard(wrapper);
    const auto towns = table(QStringLiteral("towns"));
    const norvia::render::CosmeticLayer layer;
    catalog->add(towns);
    catalog->add(std::make_shared<norvia::dp::CosmeticTable>(layer));
    // The rename is made on the table, not through the catalog, which still has to pass it on.
    towns->setName(QStringLiteral("cities"));
    catalog->remove(towns.get());
    // The cosmetic table added in between leaves no entry. A rename gives only the JSON form, and
    // the removal carries the name the table has by then, "cities".
    EXPECT_EQ(heard.log, (QStringList{R"({"name":"towns","operation":"added"})", "added towns",
                                      R"({"name":"cities","operation":"nameChanged"})",
                                      R"({"name":"cities","operation":"removed"})", "removed cities"}));
    // The notifier belongs to the catalog and not to one wrapper: a second wrapper hands out the
    // same one.
    EXPECT_EQ(dp::ShadowDataCatalog(catalog.get()).notifier(), wrapper.notifier());
    catalog.reset();
    EXPECT_EQ(wrapper.inner(), nullptr);
    EXPECT_EQ(wrapper.notifier(), nullptr);
    // Reading from a wrapper whose catalog is gone gives null or zero; changing it, as below,
    // throws.
    EXPECT_EQ(wrapper.count(), 0);
    try {
        // The call goes to a temporary copy of the const wrapper, and the copy has lost its
        // catalog just the same.
        dp::ShadowDataCatalog(wrapper).add(towns);
        ADD_FAILURE() << "added to a catalog that is gone";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "The inner object of norvia::dp::DataCatalog is already destroyed");
    }
}

} // namespace
