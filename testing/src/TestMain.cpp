// Test main: every run gets its own settings store and temporary folder, and
// a Qt application object (QApplication on the offscreen platform for GUI tests);
// tests that use GDAL as their peer get its drivers registered once, here.

#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QtGlobal>

#include <cstdio>
#include <QSettings>


#ifdef NORVIA_TEST_GUI
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

using TestApplication = QApplication;

namespace {

// A modal widget a test leaves open would block the run: the watchdog
// closes it and fails the test, both while the test runs an event loop
// (a dialog's exec()) and when the test ends.
class ModalWatchdog : public ::testing::EmptyTestEventListener
{
public:
    static constexpr int SweepInterval = 250;

    void start()
    {
        auto *timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [] { sweep(true); });
        timer->start(SweepInterval);
    }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        QCoreApplication::processEvents();
        if (sweep(false) > 0)
            ++leftOpen;
    }

    int leftOpen = 0;

private:
    static QWidget *openModal()
    {
        if (QWidget *widget = QApplication::activeModalWidget())
            return widget;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->isModal())
                return widget;
        return nullptr;
    }

    static int sweep(bool inTest)
    {
        int found = 0;
        while (QWidget *widget = openModal()) {
            const QString what = QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                                    widget->windowTitle());
            if (inTest)
                ADD_FAILURE() << "The test left a modal widget open: " << what.toStdString();
            else
                std::fprintf(stderr, "The test left a modal widget open: %s\n", qPrintable(what));
            if (auto *dialog = qobject_cast<QDialog *>(widget))
                dialog->done(QDialog::Rejected);
            widget->hide();
            ++found;
        }
        return found;
    }
};

} // namespace
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#ifdef NORVIA_TEST_GDAL
#include <norvia/testing/GdalPeer.h>
#endif

namespace {

QtMessageHandler formerHandler = nullptr;

// Qt only warns when a call or connection by name finds nothing: here the
// test that caused it fails.
void failOnMissedNames(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!norvia::testing::missedNameLookups(message).isEmpty())
        ADD_FAILURE() << "Qt found no such name: " << message.toStdString();
    if (formerHandler)
        formerHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char **argv)
{
    formerHandler = qInstallMessageHandler(failOnMissedNames);
    const auto sandbox = norvia::testing::makeSandbox();
    if (!sandbox->isValid())
        return 2;
    norvia::testing::isolateRun(sandbox->path());

    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("KOLVAT"));
    TestApplication::setApplicationName(QStringLiteral("Norvia.GIS"));
    // The tests compare the Russian source texts, whatever the machine's locale.
    QSettings().setValue(QStringLiteral("Language"), QStringLiteral("ru"));

#ifdef NORVIA_TEST_GDAL
    norvia::testing::registerGdalDrivers();
#endif

    ::testing::InitGoogleTest(&argc, argv);
#ifdef NORVIA_TEST_GUI
    auto *watchdog = new ModalWatchdog;
    ::testing::UnitTest::GetInstance()->listeners().Append(watchdog);
    watchdog->start();
    const int result = RUN_ALL_TESTS();
    return result != 0 ? result : watchdog->leftOpen > 0 ? 1 : 0;
#else
    return RUN_ALL_TESTS();
#endif
}
