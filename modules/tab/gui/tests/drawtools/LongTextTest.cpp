// A text object stores its byte count in 16 bits: a longer string, as a
// paste can bring, must fail the save instead of being cut.

#include "DrawSupport.h"

#include <norvia/tab/geometry/TextImpl.h>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::testing;

namespace {

// The messages of an exception and of those nested in it.
std::string allMessages(const std::exception &e)
{
    std::string text = e.what();
    try {
        // Does nothing when the exception carries no nested one, which ends the recursion.
        std::rethrow_if_nested(e);
    } catch (const std::exception &nested) {
        // Outer message first, then the inner ones, each after a slash. A nested object that is
        // not a std::exception adds no text.
        text += " / " + allMessages(nested);
    } catch (...) {
    }
    return text;
}

} // namespace

TEST(LongText, ASaveOverTheLimitFailsAndWritesNothing)
{
    DrawingSession session(32633);
    ASSERT_TRUE(session.created.table);
    TabTable &table = *session.created.table;
    auto insert = [&](const QString &text) {
        auto feature = newFeature(table, {});
        auto geometry = std::make_shared<geometry::TextImpl>(table.coordSystem(), text, QPointF(501000, 5001000));
        feature->setAttribute(QStringLiteral("object"),
                              QVariant::fromValue(std::shared_ptr<serialization::Serializable>(geometry)), true);
        dp::SaveInfo info;
        info.snapshot = snapshotOf({}, {feature});
        table.save(info);
    };
    // 32767 is the largest signed 16-bit number. Plain ASCII letters keep characters and bytes
    // equal in number, so this string sits exactly on the limit.
    const QString limit(32767, QLatin1Char('a'));
    ASSERT_NO_THROW(insert(limit));
    try {
        // One byte more, into the table that already holds the good row, so that the checks below
        // also show that row surviving the failure.
        insert(limit + QLatin1Char('b'));
        FAIL() << "a text over the limit was saved";
    } catch (const std::exception &e) {
        // The sentence naming the limit may sit in a nested exception, so the whole chain is
        // searched.
        const std::string messages = allMessages(e);
        EXPECT_NE(messages.find("at most 32767"), std::string::npos) << messages;
    }
    // Nothing is left to insert; the call is made because it also drops the view and the table
    // before GDAL opens the file.
    session.save({});

    const std::vector<GdalRow> rows = gdalRows(session.path);
    ASSERT_EQ(rows.size(), 1u) << "the failed save added nothing";
    EXPECT_TRUE(rows[0].style.contains(QStringLiteral("LABEL"))) << rows[0].style.toStdString();
    const QList<geometry::GeometryPtr> reopened = session.reopened();
    ASSERT_EQ(reopened.size(), 1);
    const auto text = std::dynamic_pointer_cast<geometry::TextImpl>(reopened[0]);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), limit);
}
