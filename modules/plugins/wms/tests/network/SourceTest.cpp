// The WMS data source on a server in the process: JSON opens fill their
// gaps from the capabilities, failures end a waiting open as WebError, and
// a parsed source re-requests in the background.

#include <norvia/testing/HttpFake.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/wms/WmsDataProvider.h>
#include <norvia/yarvik/WebError.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace norvia;
using norvia::testing::HttpFake;

namespace {

// The inner layers differ on purpose: "group" declares no CRS of its own, while "roads" adds
// EPSG:3035 below the two systems of "Top". JPEG stands before PNG, so a default that merely took
// the first format listed would show up in the tests.
const QByteArray capabilities = R"(<?xml version="1.0"?>
<WMS_Capabilities version="1.3.0">
 <Service><Name>WMS</Name><Title>Roads</Title></Service>
 <Capability>
  <Request><GetMap><Format>image/jpeg</Format><Format>image/png</Format></GetMap></Request>
  <Layer><Title>Top</Title><CRS>EPSG:3857</CRS><CRS>EPSG:4326</CRS>
   <Layer><Name>group</Name><Title>Group</Title><Layer><Name>roads</Name><CRS>EPSG:3035</CRS></Layer></Layer>
  </Layer>
 </Capability>
</WMS_Capabilities>)";

// The extra keys go in after the two defaults, and QJsonObject::insert replaces a value already
// there. A case can therefore override a default: {"openWith", "TabDataProvider"} yields a
// definition for that provider.
dp::JsonDefinition json(const HttpFake &server, const QJsonObject &extra)
{
    QJsonObject object{{"source", server.url("/wms").toString()}, {"openWith", "WmsDataProvider"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return dp::JsonDefinition(object);
}

// Null means either that the provider refused the definition or that it returned a source of
// another type.
std::shared_ptr<WmsDataSource> sourceOf(WmsDataProvider &provider, const dp::JsonDefinition &definition)
{
    return std::dynamic_pointer_cast<WmsDataSource>(provider.openJson(definition));
}

TEST(WmsSource, JsonOpensFillTheirGaps)
{
    norvia::testing::shippedFactory();
    HttpFake server;
    server.answer({200, "text/xml", capabilities, {}, false, 0});
    const struct
    {
        const char *name;
        QJsonObject extra;
        // Expected in upper case whatever the spelling given: the third case passes "epsg:4326"
        // and gets "EPSG:4326" back.
        QString crs;
        // The server lists image/jpeg first, so image/png in the first two cases is a chosen
        // default. The third case asks for JPEG because a given PNG could not be told from that
        // default.
        QString format;
    } cases[] = {
        // The group lists no system: its parent's first.
        {"group", {{"layers", QJsonArray{"group"}}}, "EPSG:3857", "image/png"},
        {"own system first", {{"layers", QJsonArray{"roads"}}}, "EPSG:3035", "image/png"},
        {"given ones stay",
         {{"layers", QJsonArray{"group"}}, {"prj", "epsg:4326"}, {"imageFormat", "image/jpeg"}},
         "EPSG:4326",
         "image/jpeg"},
    };
    WmsDataProvider provider;
    for (const auto &c : cases) {
        const dp::JsonDefinition definition = json(server, c.extra);
        EXPECT_EQ(provider.identify(definition), dp::Opening_Accepted) << c.name;
        const auto source = sourceOf(provider, definition);
        ASSERT_TRUE(source) << c.name;
        EXPECT_TRUE(source->canOpenJson(definition)) << c.name;
        // Neither the system nor the format is in the first two definitions, so this open has to
        // have the capabilities before it can return an object.
        const auto object = std::dynamic_pointer_cast<WmsDataObject>(source->openJson(definition));
        ASSERT_TRUE(object) << c.name;
        EXPECT_EQ(object->wmsDefinition().crs(), c.crs) << c.name;
        EXPECT_EQ(object->wmsDefinition().imageFormat(), c.format) << c.name;
    }
    // A system the layers do not offer opens nothing.
    const dp::JsonDefinition unserved = json(server, {{"layers", QJsonArray{"group"}}, {"prj", "epsg:32633"}});
    // The provider still hands out a source for this definition; the refusal comes from openJson,
    // once the systems of the layer are known.
    try {
        sourceOf(provider, unserved)->openJson(unserved);
        ADD_FAILURE() << "EPSG:32633 opened";
    } catch (const std::logic_error &error) {
        // The text lists the systems "group" inherits from "Top", in document order, and shows the
        // given code in upper case. EXPECT_STREQ compares bytes, so this file has to stay in
        // UTF-8.
        EXPECT_STREQ(error.what(), "Неверно задано значение CRS (EPSG:32633). Возможные значения (EPSG:3857,EPSG:4326)");
    }
}

TEST(WmsSource, WhatTheProviderRefuses)
{
    HttpFake server;
    WmsDataProvider provider;
    // Without a "source" key the provider returns null and does not throw.
    EXPECT_FALSE(provider.openJson(dp::JsonDefinition(QJsonObject{{"openWith", "WmsDataProvider"}})));
    const auto source = sourceOf(provider, json(server, {{"layers", QJsonArray{"a"}}}));
    ASSERT_TRUE(source);
    // No layer name at all, another provider, another scheme.
    EXPECT_FALSE(source->canOpenJson(json(server, {})));
    // The layer name is present here, so the provider id is what differs from an acceptable
    // definition.
    EXPECT_FALSE(source->canOpenJson(json(server, {{"layers", QJsonArray{"a"}}, {"openWith", "TabDataProvider"}})));
    EXPECT_FALSE(source->canOpenJson(
        dp::JsonDefinition(QJsonObject{{"source", "file:///x"}, {"openWith", "WmsDataProvider"}, {"object", "a"}})));
    // A definition that is not a JSON one gives a null object, not an exception.
    EXPECT_FALSE(source->openDataObject(std::make_shared<dp::NamedObjectDefinition>("a")));
}

TEST(WmsSource, FailuresEndTheWait)
{
    // The expected message joins the code attribute and the element text with a colon:
    // "InvalidFormat" and "no such map" become "InvalidFormat: no such map".
    const QByteArray exception = R"(<ServiceExceptionReport version="1.3.0" xmlns="http://www.opengis.net/ogc">
<ServiceException code="InvalidFormat">no such map</ServiceException></ServiceExceptionReport>)";
    const struct
    {
        const char *name;
        HttpFake::Response response;
        // Empty where the wording is not pinned. Such a case still checks that the signal and the
        // exception carry the same text.
        QString message;
    } cases[] = {
        {"not xml", {200, "text/html", "<html>", {}, false, 0}, ""},
        {"exception with 200", {200, "text/xml", exception, {}, false, 0}, "InvalidFormat: no such map"},
        {"no service", {200, "text/xml", "<WMS_Capabilities/>", {}, false, 0},
         QString::fromUtf8("Отсутствует раздел SERVICE")},
        {"server error", {500, "text/plain", "broken", {}, false, 0}, ""},
    };
    WmsDataProvider provider;
    for (const auto &c : cases) {
        // A server per case, so that no answer is left over from the case before.
        HttpFake server;
        server.answer(c.response);
        const dp::JsonDefinition definition = json(server, {{"layers", QJsonArray{"a"}}});
        const auto source = sourceOf(provider, definition);
        // The signal is emitted while openJson is still waiting, so the spy has to be attached
        // before that call.
        QSignalSpy errors(source.get(), &WmsDataSource::errorCapabilities);
        try {
            source->openJson(definition);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const WebError &error) {
            // One failure gives exactly one signal. The assertion also guards the errors[0] reads
            // below.
            ASSERT_EQ(errors.size(), 1) << c.name;
            EXPECT_EQ(QString::fromUtf8(error.what()), errors[0][0].toString()) << c.name;
            if (!c.message.isEmpty()) {
                EXPECT_EQ(errors[0][0].toString(), c.message) << c.name;
            }
        }
    }

    // A stopped server: nothing listens on the port any more.
    QUrl address;
    {
        // The address has to be taken while the server lives. The end of this block destroys it,
        // and the URL then points at a port that was in use a moment ago.
        HttpFake stopped;
        address = stopped.url("/wms");
    }
    const dp::JsonDefinition definition(QJsonObject{
        {"source", address.toString()}, {"openWith", "WmsDataProvider"}, {"layers", QJsonArray{"a"}}});
    const auto source = sourceOf(provider, definition);
    // A single attempt lets the first failed connection end the open, without waiting for repeats.
    // It has to be set before openJson starts the request.
    source->downloader()->setMaximumAttempts(1);
    EXPECT_THROW(source->openJson(definition), WebError);
}

TEST(WmsSource, ServerErrorsReadMessageAndDetail)
{
    HttpFake server;
    WmsDataProvider provider;
    const auto source = sourceOf(provider, json(server, {}));
    QSignalSpy errors(source.get(), &WmsDataSource::errorCapabilities);
    // The downloader's signal is raised by hand, which tests the wording without any request.
    // There is no wait before the count, so the source has to react within the emit.
    emit source->downloader()->errorServer("M", "D");
    emit source->downloader()->errorServer("M", "");
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0][0].toString(), "M (D)");
    // An empty detail drops the brackets as well; "M ()" would fail here.
    EXPECT_EQ(errors[1][0].toString(), "M");
}

TEST(WmsSource, ParsedSourceRequestsAgainInTheBackground)
{
    HttpFake server;
    int requests = 0;
    server.setHandler([&](const HttpFake::Request &) {
        // The second answer is held back.
        return HttpFake::Response{200, "text/xml", capabilities, {}, false, ++requests == 1 ? 0 : 3000};
    });
    WmsDataProvider provider;
    const dp::JsonDefinition definition = json(server, {{"layers", QJsonArray{"roads"}}});
    const auto source = sourceOf(provider, definition);
    // The first open has nothing parsed yet, so it waits for the first answer and leaves the
    // source parsed for the second open.
    ASSERT_TRUE(source->openJson(definition));
    // Attached after the first open, so that its signal is not counted and a size of 0 below
    // speaks for the second request alone.
    QSignalSpy ready(source.get(), &WmsDataSource::readyCapabilities);
    ASSERT_TRUE(source->openJson(definition));
    // Returned before the held-back answer.
    EXPECT_EQ(ready.size(), 0);
    // The limit of 10 seconds leaves room for the held-back answer.
    ASSERT_TRUE(ready.wait(10000));
    // One request for each open: the second open used the parsed capabilities and still asked the
    // server again.
    EXPECT_EQ(requests, 2);
}

TEST(WmsSource, NothingLeavesTheReplySlot)
{
    HttpFake server;
    server.answer({200, "text/xml", capabilities, {}, false, 0});
    WmsDataProvider provider;
    const auto source = sourceOf(provider, json(server, {}));
    // Qt does not support exceptions that pass through its signal delivery. The source therefore
    // has to catch what a receiver throws inside its own reply slot, and it reports the text
    // through errorCapabilities.
    QObject::connect(source.get(), &WmsDataSource::readyCapabilities, [] { throw std::logic_error("receiver failed"); });
    QSignalSpy errors(source.get(), &WmsDataSource::errorCapabilities);
    // The call returns before the answer is handled, so the spy on the next lines is in time and
    // its wait runs the event loop that delivers the reply.
    source->retrieveCapabilites(WebParameterList());
    ASSERT_TRUE(errors.wait(10000));
    EXPECT_EQ(errors[0][0].toString(), "receiver failed");
}

} // namespace
