// A cursor writes each row into the feature of the last one when nobody holds
// it: what a reader sees row by row is what a reader holding every feature
// sees, and values a reader kept out of earlier rows stay as they were.
// Also: the connection's own lock lets schema, counts and catalogue reads of
// other threads run beside a selection.

#include "AmbrelTestSupport.h"

#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/GeometryFactory.h>

#include <QProcess>

#include <thread>

namespace norvia::testing {
namespace {

// A value as a reader compares it: text, number, or the WKB of a geometry.
QVariant comparable(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<serialization::SerializablePtr>()) {
        const auto *shape = dynamic_cast<const geometry::Geometry *>(value.value<serialization::SerializablePtr>().get());
        return shape ? QVariant(geometry::GeometryFactory::toWkb(*shape)) : QVariant(QStringLiteral("no geometry"));
    }
    return value;
}

QVector<QVariant> comparable(const dp::Feature &feature)
{
    QVector<QVariant> row{feature.id()};
    for (const QVariant &value : feature.values())
        row.append(comparable(value));
    return row;
}

// A plain table of texts that change length and kind from row to row.
QString textsTable()
{
    const QString file = QDir(newScratchDir()).filePath(QStringLiteral("texts.sqlite"));
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"),
                {file, QStringLiteral("create table texts (id integer primary key, name text);"
                                      "insert into texts (name) values ('Tver'), ('Тверь'), (''), (NULL), "
                                      "('a name well past the length of the names before it'), ('b'), (12), "
                                      "('Tver'), (x'00ff'), ('Ёлкино'), ('c');")});
    shell.waitForFinished(30000);
    return file;
}

struct Case
{
    QString file;
    const char *table;
};

std::vector<Case> cases()
{
    std::vector<Case> made;
    for (const char *file : {"layers.gpkg", "layers-spatialite.sqlite", "layers-wkb.sqlite"})
        for (const char *table : {"places", "roads", "tracks"})
            made.push_back({database(QString::fromLatin1(file)), table});
    made.push_back({textsTable(), "texts"});
    return made;
}

TEST(AmbrelRowReuse, rowByRowReadsGiveWhatHeldFeaturesGive)
{
    for (const Case &item : cases()) {
        SCOPED_TRACE(item.file.toStdString() + " " + item.table);
        const dp::TablePtr table = openSqliteTable(openSqlite(item.file, dp::Access_ReadOnly), QString::fromLatin1(item.table));
        ASSERT_TRUE(table);
        QVector<QVector<QVariant>> held;
        {
            const dp::CursorPtr cursor = table->select(dp::QuerySelectAll());
            for (const dp::FeaturePtr &feature : readAll(*cursor))
                held.append(comparable(*feature));
        }
        ASSERT_GT(held.size(), 2);

        // Each feature let go before the next row: the cursor reuses it.
        QVector<QVector<QVariant>> streamed;
        // Values taken out of the features, the features let go.
        QVector<QVector<QVariant>> kept;
        const dp::CursorPtr cursor = table->select(dp::QuerySelectAll());
        while (cursor->moveNext()) {
            const dp::FeaturePtr feature = cursor->item();
            streamed.append(comparable(*feature));
            kept.append(QVector<QVariant>{feature->id()} + feature->values());
        }
        EXPECT_EQ(streamed, held);
        ASSERT_EQ(kept.size(), held.size());
        for (int row = 0; row < kept.size(); ++row) {
            QVector<QVariant> now;
            for (const QVariant &value : kept[row])
                now.append(comparable(value));
            EXPECT_EQ(now, held[row]) << "row " << row;
        }
    }
}

TEST(AmbrelRowReuse, otherThreadsReadSchemaCountsAndCatalogueBesideASelection)
{
    const dp::DataSourcePtr source = openSqlite(database(QStringLiteral("layers.gpkg")), dp::Access_ReadOnly);
    const dp::TablePtr places = openSqliteTable(source, QStringLiteral("places"));
    ASSERT_TRUE(places);
    const quint64 count = places->count(dp::QuerySelectAll());
    std::vector<std::thread> others;
    std::vector<int> failures(3);
    for (int t = 0; t < 3; ++t)
        others.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                try {
                    const dp::TablePtr opened = openSqliteTable(source, QString::fromLatin1(i % 2 ? "roads" : "areas"));
                    if (!opened || places->count(dp::QuerySelectAll()) != count || source->contents().isEmpty())
                        ++failures[t];
                } catch (const std::exception &) {
                    ++failures[t];
                }
            }
        });
    quint64 read = 0;
    for (int i = 0; i < 200; ++i) {
        const dp::CursorPtr cursor = places->select(dp::QuerySelectAll());
        while (cursor->moveNext())
            ++read;
    }
    for (std::thread &other : others)
        other.join();
    EXPECT_EQ(read, 200 * count);
    EXPECT_EQ(failures, std::vector<int>(3, 0));
}

} // namespace
} // namespace norvia::testing
