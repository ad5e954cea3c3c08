/*
 * Checks that the binary and the text archive keep the same contract, by running the same save and
 * load callables through both. A table of archive kinds hides the streams behind byte arrays, and
 * saveTop() and loadTop() add the version and the polymorphic object around them. Sample,
 * registered during static initialization, carries the values for the round trip. Further tests
 * cover versions, lookup by name, refused values, unknown classes and the chain of nested
 * exceptions.
 */
#include <norvia/serialization/BinaryArchive.h>
#include <norvia/serialization/Serialization.h>
#include <norvia/serialization/TextArchive.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QRandomGenerator>
#include <QTextStream>

#include <functional>
#include <limits>

using namespace norvia::serialization;

namespace {

// A persistent class holding one value of every kind the archives know.
struct Sample : Serializable
{
    bool flag = false;
    qint8 tiny = 0;
    quint16 word = 0;
    qint32 count = 0;
    quint32 mask = 0;
    qint64 big = 0;
    quint64 huge = 0;
    double number = 0;
    double small = 0;
    QString text;
    QByteArray bytes;
    QColor color;
    // Left invalid in the full sample too, to show that an unset colour does not come back as
    // black or as some other valid colour.
    QColor noColor;
    QRectF rect;
    QPointF point;
    QSize size;
    QSizeF sizeF;
    QVector<double> dashes;
    QStringList names;
    QList<QPointF> points;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    // An object of the same class, so that saving and loading go through the polymorphic path a
    // second time.
    std::shared_ptr<Sample> child;

    // Has to equal the name given to registerType() below, by which the archives find the factory
    // when reading.
    QString class_id() const override { return "ArchiveTestSample"; }

    // Names and numbers have to agree with those in load(). Single values go through saveItem(),
    // and values with a structure of their own through saveNestedItem(). A child is saved by this
    // same method, and the recursion ends at the null child.
    void save(OutputArchive &a, quint16) const override
    {
        saveItem(a, {"flag", 0}, flag);
        saveItem(a, {"tiny", 1}, tiny);
        saveItem(a, {"word", 2}, word);
        saveItem(a, {"count", 3}, count);
        saveItem(a, {"mask", 4}, mask);
        saveItem(a, {"big", 5}, big);
        saveItem(a, {"huge", 6}, huge);
        saveItem(a, {"number", 7}, number);
        saveItem(a, {"small", 8}, small);
        saveItem(a, {"text", 9}, text);
        saveItem(a, {"bytes", 10}, bytes);
        saveNestedItem(a, {"color", 11}, color);
        saveNestedItem(a, {"noColor", 12}, noColor);
        saveNestedItem(a, {"rect", 13}, rect);
        saveNestedItem(a, {"point", 14}, point);
        saveNestedItem(a, {"size", 15}, size);
        saveNestedItem(a, {"sizeF", 16}, sizeF);
        saveNestedItem(a, {"dashes", 17}, dashes);
        saveNestedItem(a, {"names", 18}, names);
        saveNestedItem(a, {"points", 19}, points);
        // The enum is written between an explicit openItem() and closeItem(), which have to stay
        // paired or the following items would land inside "join".
        a.openItem({"join", 20});
        saveEnum(a, join);
        a.closeItem();
        saveNestedItem(a, {"child", 21}, child);
    }

    void load(InputArchive &a, quint16) override
    {
        loadItem(a, {"flag", 0}, flag);
        loadItem(a, {"tiny", 1}, tiny);
        loadItem(a, {"word", 2}, word);
        loadItem(a, {"count", 3}, count);
        loadItem(a, {"mask", 4}, mask);
        loadItem(a, {"big", 5}, big);
        loadItem(a, {"huge", 6}, huge);
        loadItem(a, {"number", 7}, number);
        loadItem(a, {"small", 8}, small);
        loadItem(a, {"text", 9}, text);
        loadItem(a, {"bytes", 10}, bytes);
        loadNestedItem(a, {"color", 11}, color);
        loadNestedItem(a, {"noColor", 12}, noColor);
        loadNestedItem(a, {"rect", 13}, rect);
        loadNestedItem(a, {"point", 14}, point);
        loadNestedItem(a, {"size", 15}, size);
        loadNestedItem(a, {"sizeF", 16}, sizeF);
        loadNestedItem(a, {"dashes", 17}, dashes);
        loadNestedItem(a, {"names", 18}, names);
        loadNestedItem(a, {"points", 19}, points);
        // openItem() is false when the item is absent. Then nothing was opened, so closeItem()
        // must be skipped and the default join style stays.
        if (a.openItem({"join", 20})) {
            loadEnum(a, join);
            a.closeItem();
        }
        loadNestedItem(a, {"child", 21}, child);
    }

    // Children are compared by value, since loading makes new objects. That both or neither exist
    // is checked first, which guards the dereference. For noColor only the validity counts.
    bool operator==(const Sample &o) const
    {
        return flag == o.flag && tiny == o.tiny && word == o.word && count == o.count && mask == o.mask
               && big == o.big && huge == o.huge && number == o.number && small == o.small && text == o.text
               && bytes == o.bytes && color == o.color && noColor.isValid() == o.noColor.isValid()
               && rect == o.rect && point == o.point && size == o.size && sizeF == o.sizeF
               && dashes == o.dashes && names == o.names && points == o.points && join == o.join
               && bool(child) == bool(o.child) && (!child || *child == *o.child);
    }
};

// The variable exists to run the registration before main(), so that each test finds the class.
// The 3 is the class version that the binary archive has to give back in the version test.
const bool sampleRegistered = [] {
    Serializable::registerType("ArchiveTestSample", [] { return new Sample; }, 3);
    return true;
}();

// Takes the integers to the limits of their types, where a wrong width or sign in an archive would
// show.
Sample fullSample()
{
    Sample s;
    s.flag = true;
    s.tiny = -128;
    s.word = 65535;
    // The minimum is written as a subtraction because 2147483648 does not fit an int, so its
    // negation would have a wider type.
    s.count = -2147483647 - 1;
    s.mask = 4294967295u;
    s.big = std::numeric_limits<qint64>::min();
    s.huge = std::numeric_limits<quint64>::max();
    s.number = 0.1;
    // The smallest positive double, which becomes zero if an archive goes through float or writes
    // a fixed number of decimals.
    s.small = 4.9406564584124654e-324;
    // Quotes, backslash, line break, tab and brace also have a meaning in the text format or break
    // its lines, so they must be escaped to come back. The Cyrillic letters test the encoding.
    s.text = QString::fromUtf8("кавычка \" обратная \\ черта\nвторая строка\tтаб {");
    // The length is given because the first byte is zero: without it the array would end there and
    // be empty.
    s.bytes = QByteArray("\0\x01\xff\n}", 5);
    s.color = QColor(10, 20, 30, 40);
    s.rect = QRectF(-1.5, 2.25, 1e9, 3);
    s.point = QPointF(37.6173, -55.7558);
    s.size = QSize(640, -1);
    s.sizeF = QSizeF(0.5, 1e-7);
    s.dashes = {1, 0, -3.5, 7.5};
    // These names look like the text archive's own "name : value" and "name {" lines and must
    // still be read as plain strings.
    s.names = QStringList{"", "a : b", "c {"};
    s.points = {QPointF(1, 2), QPointF(3, 4)};
    s.join = Qt::BevelJoin;
    s.child = std::make_shared<Sample>();
    s.child->text = "inner";
    s.child->child = nullptr;
    return s;
}

// One archive kind: writes with a callable and reads back with another.
struct ArchiveKind
{
    const char *name;
    // Takes the code that fills an archive and returns the bytes. `read` opens such bytes and runs
    // the code that takes them apart, so a test never handles a stream.
    std::function<QByteArray(const std::function<void(OutputArchive &)> &)> write;
    std::function<void(const QByteArray &, const std::function<void(InputArchive &)> &)> read;
};

QByteArray writeBinary(const std::function<void(OutputArchive &)> &body)
{
    QByteArray bytes;
    {
        // The inner block ends the archive and its stream before the bytes are returned.
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        BinaryOutputArchive archive(stream);
        body(archive);
        // Called after the body, when its items are closed. If the body throws, finish() is
        // skipped and the exception goes on to the test.
        archive.finish();
    }
    return bytes;
}

void readBinary(const QByteArray &bytes, const std::function<void(InputArchive &)> &body)
{
    QDataStream stream(bytes);
    BinaryInputArchive archive(stream);
    body(archive);
}

QByteArray writeText(const std::function<void(OutputArchive &)> &body)
{
    QByteArray bytes;
    {
        // QTextStream buffers its output and flushes it when destroyed, so without the inner block
        // the returned bytes could be incomplete.
        QTextStream stream(&bytes, QIODevice::WriteOnly);
        TextOutputArchive archive(stream);
        body(archive);
    }
    return bytes;
}

void readText(const QByteArray &bytes, const std::function<void(InputArchive &)> &body)
{
    QTextStream stream(bytes);
    TextInputArchive archive(stream);
    body(archive);
}

// The version test picks the archives by position, so binary has to stay at 0 and text at 1.
const ArchiveKind kinds[] = {
    {"binary", writeBinary, readBinary},
    {"text", writeText, readText},
};

QByteArray saveTop(const ArchiveKind &kind, const Serializable *object)
{
    return kind.write([&](OutputArchive &a) {
        // The version comes first, and loadTop() has to read it before the object in the same way.
        a.saveVersion(0);
        a.saveSerializable(object);
    });
}

SerializablePtr loadTop(const ArchiveKind &kind, const QByteArray &bytes)
{
    SerializablePtr result;
    kind.read(bytes, [&](InputArchive &a) {
        a.loadVersion();
        result = a.loadSerializable();
    });
    return result;
}

} // namespace

TEST(ArchiveRoundTrip, everyValueKindComesBackInBothArchives)
{
    const Sample original = fullSample();
    for (const ArchiveKind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        const SerializablePtr loaded = loadTop(kind, saveTop(kind, &original));
        auto sample = std::dynamic_pointer_cast<Sample>(loaded);
        // A null here means that nothing was loaded or that the object has another class. The test
        // stops, since the next lines dereference it.
        ASSERT_TRUE(sample);
        EXPECT_TRUE(*sample == original);
        EXPECT_FALSE(sample->noColor.isValid());
        EXPECT_FALSE(sample->child->child);
    }
}

TEST(ArchiveRoundTrip, versionsAndNullObjects)
{
    // The binary archive keeps the registered version; text stores none and reads 0.
    struct Case { const ArchiveKind &kind; quint16 top; quint16 object; };
    // Version 7 is written at the top, and 3 comes from the registration of Sample.
    for (const Case &c : {Case{kinds[0], 7, 3}, Case{kinds[1], 0, 0}}) {
        SCOPED_TRACE(c.kind.name);
        // Starting values that neither archive returns, so a load that did not take place is
        // noticed. For the same reason `null` starts as a real object.
        quint16 topVersion = 99, objectVersion = 99;
        SerializablePtr null = std::make_shared<Sample>();
        const Sample s;
        const QByteArray bytes = c.kind.write([&](OutputArchive &a) {
            a.saveVersion(7);
            a.openItem({"object", 0});
            a.saveSerializable(&s);
            a.closeItem();
            a.openItem({"none", 1});
            a.saveSerializable(nullptr);
            a.closeItem();
        });
        c.kind.read(bytes, [&](InputArchive &a) {
            topVersion = a.loadVersion();
            ASSERT_TRUE(a.openItem({"object", 0}));
            // A saved object consists of two items, "class" at 0 and "object" at 1. The first
            // openItem() enters the item named by this test, the second the object's own part,
            // where its version is stored.
            ASSERT_TRUE(a.openItem({"object", 1}));
            objectVersion = a.loadVersion();
            a.closeItem();
            a.closeItem();
            // A null object still leaves an item that can be opened, unlike an item that was never
            // written. A failed ASSERT in here leaves the lambda alone, and the checks after it
            // still run.
            ASSERT_TRUE(a.openItem({"none", 1}));
            null = a.loadSerializable();
            a.closeItem();
        });
        EXPECT_EQ(topVersion, c.top);
        EXPECT_EQ(objectVersion, c.object);
        EXPECT_FALSE(null);
    }
}

TEST(ArchiveReading, itemsAreFoundByNameInAnyOrderAndRepeatedNamesInWrittenOrder)
{
    for (const ArchiveKind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Written as b, element, a, element, while the reader asks for a before b.
        const QByteArray bytes = kind.write([](OutputArchive &a) {
            saveItem(a, {"b", 1}, 2);
            saveItem(a, {"element", 0}, 10);
            saveItem(a, {"a", 0}, 1);
            saveItem(a, {"element", 0}, 20);
        });
        kind.read(bytes, [](InputArchive &a) {
            int a1 = 0, b1 = 0, e1 = 0, e2 = 0, missing = 42;
            EXPECT_TRUE(loadItem(a, {"a", 0}, a1));
            EXPECT_TRUE(loadItem(a, {"b", 1}, b1));
            // A failed lookup leaves the variable alone, so `missing` keeps its 42.
            EXPECT_FALSE(loadItem(a, {"c", 2}, missing));
            EXPECT_TRUE(loadItem(a, {"element", 0}, e1));
            EXPECT_TRUE(a.hasItem("element"));
            // Loading uses an item up: the first "element" gives 10 and the next 20, after which
            // hasItem() finds none. A list can be read this way by repeating one name.
            EXPECT_TRUE(loadItem(a, {"element", 0}, e2));
            EXPECT_FALSE(a.hasItem("element"));
            EXPECT_EQ(QVector<int>({a1, b1, e1, e2, missing}), QVector<int>({1, 2, 10, 20, 42}));
        });
    }
}

TEST(ArchiveReading, aValueOfAnotherKindOrRangeIsRefused)
{
    struct Case
    {
        const char *name;
        std::function<void(OutputArchive &)> write;
        std::function<void(InputArchive &)> read;
    };
    // Each row writes at most one value and then asks for something it cannot give. The range rows
    // go one past the limit, 128 where qint8 ends at 127 and 65536 where quint16 ends at 65535.
    // They read through serialize(), which knows the narrow type.
    const Case cases[] = {
        {"string as number", [](OutputArchive &a) { a.saveString("x"); }, [](InputArchive &a) { a.loadDouble(); }},
        {"number as string", [](OutputArchive &a) { a.saveDouble(1.5); }, [](InputArchive &a) { a.loadString(); }},
        {"double as integer", [](OutputArchive &a) { a.saveDouble(1.5); }, [](InputArchive &a) { a.loadInt(); }},
        {"negative as unsigned", [](OutputArchive &a) { a.saveInt(-1); }, [](InputArchive &a) { a.loadUInt(); }},
        {"integer as bool", [](OutputArchive &a) { a.saveInt(1); }, [](InputArchive &a) { a.loadBool(); }},
        {"too big for qint8", [](OutputArchive &a) { a.saveInt(128); },
         [](InputArchive &a) { qint8 v; serialize(a, v); }},
        {"too big for quint16", [](OutputArchive &a) { a.saveUInt(65536); },
         [](InputArchive &a) { quint16 v; serialize(a, v); }},
        {"no value left", [](OutputArchive &a) { a.saveBool(true); },
         [](InputArchive &a) { a.loadBool(); a.loadBool(); }},
        {"missing base part", [](OutputArchive &) {}, [](InputArchive &a) { a.openBase("Geometry"); }},
    };
    for (const ArchiveKind &kind : kinds) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            // Writing stays outside EXPECT_THROW, so an exception while saving is not taken for
            // the refusal expected from reading.
            const QByteArray bytes = kind.write(c.write);
            EXPECT_THROW(kind.read(bytes, c.read), InputArchiveException);
        }
    }
}

TEST(ArchivePolymorphism, anUnknownStoredTypeNameIsUnregisteredClass)
{
    // Saving an object of an unregistered class fails as well: it could never be read back.
    struct Stranger : Sample
    {
        // Only the name differs from Sample, which is registered, so the name alone has to cause
        // the failure.
        QString class_id() const override { return "ArchiveTestStranger"; }
    };
    const Stranger stranger;
    for (const ArchiveKind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        EXPECT_THROW(saveTop(kind, &stranger), UnregisteredClass);
    }
    // Written by hand, because no archive would save an object under an unregistered name. It has
    // no version line, as the text archive stores none.
    const QByteArray text = "class : \"NoSuchType\"\nobject {\n}\n";
    // Caught by hand instead of with EXPECT_THROW, to look at the type name the exception carries.
    try {
        readText(text, [](InputArchive &a) { a.loadSerializable(); });
        FAIL() << "no exception";
    } catch (const UnregisteredClass &e) {
        EXPECT_EQ(e.typeName(), "NoSuchType");
        EXPECT_NE(std::string(e.what()).find("NoSuchType"), std::string::npos);
    }
}

TEST(ArchiveWriting, aFailingMemberIsReportedByNameOutermostFirstWithTheCauseNested)
{
    struct Failing : Serializable
    {
        // Uses Sample's registered name, so that saving passes the check for unknown classes and
        // gets as far as save().
        QString class_id() const override { return "ArchiveTestSample"; }
        void load(InputArchive &, quint16) override {}
        void save(OutputArchive &a, quint16) const override
        {
            a.openItem({"inner", 0}, ItemKind::Simple);
            try {
                throw std::logic_error("cannot represent");
            } catch (const std::logic_error &) {
                // The item is closed before the exception leaves, otherwise the depth measured
                // below would not return to 0.
                a.closeItem();
                // Has to be called inside the handler, because it attaches the exception being
                // handled as the cause.
                std::throw_with_nested(OutputArchiveException("inner"));
            }
        }
    };
    for (const ArchiveKind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        QStringList chain;
        int depthAfter = -1;
        kind.write([&](OutputArchive &a) {
            // Caught inside the callable, so that the archive is still alive when its depth is
            // read and writing can end normally.
            try {
                saveNestedItem(a, {"outer", 1}, std::shared_ptr<Serializable>(std::make_shared<Failing>()));
            } catch (const std::exception &e) {
                depthAfter = a.depth();
                // Follows the causes from the outside in. rethrow_if_nested() does nothing for an
                // exception without a cause, which ends the recursion. A std::function is used so
                // that the lambda can call itself by name.
                std::function<void(const std::exception &)> walk = [&](const std::exception &x) {
                    chain << QString::fromStdString(x.what());
                    try {
                        std::rethrow_if_nested(x);
                    } catch (const std::exception &nested) {
                        walk(nested);
                    }
                };
                walk(e);
            }
        });
        // "outer" is added by saveNestedItem() and "inner" by the class itself, so the names read
        // as a path to the member that failed.
        EXPECT_EQ(chain, QStringList({"outer", "inner", "cannot represent"}));
        EXPECT_EQ(depthAfter, 0); // every item was closed on the way out
    }
}
