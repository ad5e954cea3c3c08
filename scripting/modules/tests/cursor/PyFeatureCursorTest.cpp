// Python iterables pulled by a table's edit one record at a time, in a
// process that embeds the interpreter.

#include "../../src/PyFeatureCursor.h"
#include "../../../../framework/core/tests/dp_support/MemoryTable.h"

#include <norvia/dp/TransactionalTable.h>
#include <norvia/python/core/dp/Edits.h>
#include <norvia/python/core/dp/Reads.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace dp = norvia::python::core::dp;
using norvia::dp::fixtures::MemoryTable;
using vantro::PyFeatureCursor;

namespace {

// Feeds Python iterables through PyFeatureCursor into dp::insert on a transactional table and
// checks which items are pulled, when, and what the table holds afterwards. Each test runs a small
// script through run(), hands the script's `result` to a cursor or to pullRecords, and reads the
// table back with values(). The scripts share one globals dict per test, and pulled() looks into
// that dict to see how far a generator has advanced. The interpreter outlives the tests, while
// table, scratch folder and globals are made anew for each.
class PyFeatureCursorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The thread that initializes the interpreter holds its lock afterwards, so the tests call
        // the C API directly. The 0 keeps Python from installing its signal handlers.
        if (!Py_IsInitialized())
            Py_InitializeEx(0);
    }

    void SetUp() override
    {
        memory = std::make_shared<MemoryTable>(norvia::testing::newScratchDir() + "/memory.tab");
        table = std::make_shared<norvia::dp::TransactionalTable>(
            memory, norvia::dp::TransactionalTable::generateLogFileName(*memory));
        globals = PyDict_New();
        PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    }

    void TearDown() override
    {
        Py_XDECREF(globals);
        // The interpreter is shared by the suite, so an error left pending by an assertion that
        // returned early would leak into the next test.
        PyErr_Clear();
    }

    // Runs the code; its variable `result` (a new reference).
    PyObject *run(const char *code)
    {
        // Py_file_input yields None rather than a value, hence the detour through the variable
        // `result`.
        PyObject *done = PyRun_String(code, Py_file_input, globals, globals);
        EXPECT_NE(done, nullptr) << code;
        Py_XDECREF(done);
        PyObject *result = PyDict_GetItemString(globals, "result");
        Py_XINCREF(result);
        return result;
    }

    long pulled() const
    {
        // A borrowed reference, so nothing is released; -1 tells a script without the list from
        // one that has pulled nothing yet.
        PyObject *list = PyDict_GetItemString(globals, "pulled");
        return list ? long(PyList_Size(list)) : -1;
    }

    QList<int> values() const
    {
        QList<int> result;
        dp::ShadowFeatureIterator features = dp::selectAll(*table);
        while (features.moveNext())
            result.append(features.item().value(QStringLiteral("value")).toInt());
        return result;
    }

    std::shared_ptr<MemoryTable> memory;
    std::shared_ptr<norvia::dp::TransactionalTable> table;
    PyObject *globals = nullptr;
};

// Python ints as records of the memory table; anything else is refused.
dp::Feature numberRecord(PyObject *item)
{
    // Throws without setting a Python error, which is how the failure test tells a refused item
    // from an exception raised by the script.
    if (!PyLong_Check(item))
        throw std::runtime_error("Unexpected type");
    const long n = PyLong_AsLong(item);
    dp::Feature record;
    record.setValue(QStringLiteral("name"), QStringLiteral("n%1").arg(n));
    record.setValue(QStringLiteral("value"), int(n));
    return record;
}

// The append stands before the yield, so the list's length counts the item being handed out too.
// Calling numbers() runs none of the body; the list stays empty until the first item is requested.
const char *countingGenerator = "pulled = []\n"
                                "def numbers():\n"
                                "    for n in (5, 6, 7):\n"
                                "        pulled.append(n)\n"
                                "        yield n\n"
                                "result = numbers()\n";

} // namespace

TEST_F(PyFeatureCursorTest, AGeneratorIsReadOnceAsTheTablePullsItWithItsFirstItemReadAtCreation)
{
    PyObject *generator = run(countingGenerator);
    QList<long> pulledWhenConverted;
    PyFeatureCursor cursor(generator, [&](PyObject *item) {
        // Reading ahead would show here: draining the generator first would record 3, 3, 3 instead
        // of 1, 2, 3.
        pulledWhenConverted.append(pulled());
        return numberRecord(item);
    });
    // The globals still hold the generator as `result`, so this does not end it.
    Py_DECREF(generator);
    EXPECT_EQ(pulled(), 1);

    dp::insert(*table, cursor);
    EXPECT_EQ(pulledWhenConverted, (QList<long>{1, 2, 3}));
    EXPECT_EQ(values(), (QList<int>{0, 10, 20, 5, 6, 7}));
    EXPECT_FALSE(cursor.moveNext());
    EXPECT_EQ(pulled(), 3);
    EXPECT_FALSE(cursor.restoreError());
}

TEST_F(PyFeatureCursorTest, AFailingIterableChangesNothingAndTheScriptGetsItsError)
{
    struct Case
    {
        const char *code;
        const char *error;     // the C++ error, when no Python error is kept
        PyObject *pythonError; // the Python error the script gets
        const char *pythonText;
    };
    // The first and fourth cases fail after good records were already pulled, so they check that a
    // partial insert is undone. The last raises on the very first item, which the cursor reads at
    // creation.
    const Case cases[] = {
        {"result = [5, {'a': 1}, 6]", "Unexpected type", nullptr, nullptr},
        {"result = 5", "Not an iterable", nullptr, nullptr},
        {"result = None", "Not an iterable", nullptr, nullptr},
        {"def g():\n    yield 5\n    yield 6\n    raise ValueError('boom')\nresult = g()", nullptr, PyExc_ValueError,
         "boom"},
        {"def g():\n    raise KeyError('first')\n    yield 1\nresult = g()", nullptr, PyExc_KeyError, "'first'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        PyObject *records = run(c.code);
        std::string error = "none";
        try {
            vantro::pullRecords(records, numberRecord, [&](dp::RecordCursor &cursor) { dp::insert(*table, cursor); });
        } catch (const std::exception &e) {
            error = e.what();
        } catch (...) {
            error = "python";
        }
        Py_XDECREF(records);
        EXPECT_EQ(values(), (QList<int>{0, 10, 20}));
        EXPECT_FALSE(table->hasChanges());
        if (c.pythonError) {
            EXPECT_EQ(error, "python");
            ASSERT_TRUE(PyErr_ExceptionMatches(c.pythonError));
            PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
            // Fetching clears the pending error and hands over three references, released below.
            PyErr_Fetch(&type, &value, &trace);
            PyObject *text = PyObject_Str(value);
            EXPECT_STREQ(PyUnicode_AsUTF8(text), c.pythonText);
            Py_XDECREF(text);
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(trace);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_FALSE(PyErr_Occurred());
        }
    }
}

TEST_F(PyFeatureCursorTest, IsSteppedAndReleasedOnAThreadThatDoesNotHoldTheLock)
{
    PyObject *generator = run(countingGenerator);
    auto cursor = std::make_unique<PyFeatureCursor>(generator, numberRecord);
    Py_DECREF(generator);
    // Drops the globals' reference, leaving the cursor as the last owner, so that its reset on the
    // other thread destroys the generator.
    PyDict_DelItemString(globals, "result");
    QList<int> seen;
    // Gives up the lock before the join; holding it here while the worker waits for it would
    // deadlock.
    PyThreadState *state = PyEval_SaveThread();
    std::thread([&] {
        while (cursor->moveNext())
            seen.append(cursor->item().value(QStringLiteral("value")).toInt());
        // The generator's last reference goes here.
        cursor.reset();
    }).join();
    // The lock must be back before pulled() touches Python objects.
    PyEval_RestoreThread(state);
    EXPECT_EQ(seen, (QList<int>{5, 6, 7}));
    EXPECT_EQ(pulled(), 3);
}

TEST_F(PyFeatureCursorTest, AnInsertedFeatureIsReachedAndRemovedByItsNegativeId)
{
    PyObject *list = run("result = [42]");
    vantro::pullRecords(list, numberRecord, [&](dp::RecordCursor &cursor) { dp::insert(*table, cursor); });
    Py_DECREF(list);
    // The loop keeps the id of the last row, and inserted rows come after the table's own 0, 10,
    // 20, so it ends on the row with 42.
    int id = 0;
    dp::ShadowFeatureIterator features = dp::selectAll(*table);
    while (features.moveNext())
        id = features.item().id();
    ASSERT_LT(id, 0);
    dp::ShadowFeatureIterator found = dp::itemsById(*table, {id});
    ASSERT_TRUE(found.moveNext());
    EXPECT_EQ(found.item().value(QStringLiteral("value")).toInt(), 42);
    dp::remove(*table, {id});
    EXPECT_EQ(values(), (QList<int>{0, 10, 20}));
}
