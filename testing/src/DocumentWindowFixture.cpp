/*
 * Runs a real main window over a writable copy of the shared TAB data and answers its dialogs
 * without a user. SetUp copies the data, then creates the Gui and the window on top of it;
 * TearDown takes them apart in the opposite order, letting pending events run in between.
 * RecordingAnswerer keeps each dialog request for later checks.
 */
#include <norvia/testing/DocumentWindowFixture.h>

#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/dp/DataProvider.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QWidget>

namespace norvia::testing {

RecordingAnswerer::RecordingAnswerer()
    : m_scope([this](const gui::DialogRequest &request) {
          requests.append(request);
          // A test's own answer replaces the defaults below entirely. Without one, a message gets
          // No if it offers that button and otherwise Ok, a list gets its first row, and other
          // kinds are rejected.
          if (answer)
              return answer(request);
          gui::DialogAnswer reply;
          if (request.kind == gui::DialogRequest::Message)
              reply.button = (request.buttons & QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
          else if (request.kind == gui::DialogRequest::List)
              reply.rows = {0};
          else
              reply.button = QDialog::Rejected;
          return reply;
      })
{
}

QList<gui::DialogRequest> RecordingAnswerer::requestsTitled(const QString &title) const
{
    QList<gui::DialogRequest> found;
    for (const auto &request : requests)
        if (request.title == title)
            found.append(request);
    return found;
}

void DocumentWindowTest::SetUp()
{
    ASSERT_TRUE(data.isValid());
    const QDir source(testDataPath(QStringLiteral("tab")));
    for (const QFileInfo &file : source.entryInfoList(QDir::Files)) {
        const QString target = QDir(data.path()).filePath(file.fileName());
        // QFile::copy refuses to overwrite, so an existing target has to go first.
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(file.absoluteFilePath(), target));
        // A copy takes over the permissions of its source, so read-only test data would otherwise
        // stay read-only here.
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    shippedFactory();
    // The plug-ins of the build, found where the program finds them.
    gui = std::make_unique<Gui>();
    gui->initialize();
    QMainWindow *made = createMainWindow(*gui);
    window.reset(qobject_cast<MainWindow *>(made));
    ASSERT_NE(window, nullptr);
    window->resize(1200, 800);
    window->show();
}

void DocumentWindowTest::TearDown()
{
    // GoogleTest calls TearDown even after a failed assertion in SetUp, so the window may not
    // exist.
    if (window) {
        // Closing data is the session's business; here the data just goes.
        impl()->dataCatalog()->closeAllTemporaryObjects();
        for (const auto &ref : impl()->dataCatalog()->allDataObjectRefs())
            ref->detach();
    }
    // The window was made from *gui, so it goes first, and its deferred deletions run while the
    // Gui still exists.
    window.reset();
    settle();
    gui.reset();
}

QString DocumentWindowTest::copyTabSet(const QString &base, const QString &newBase) const
{
    const QDir dir(data.path());
    for (const QFileInfo &file : dir.entryInfoList({base + QStringLiteral(".*")}, QDir::Files)) {
        // The pattern also matches longer names: for base "roads" it finds roads.old.tab, whose
        // complete base name is "roads.old".
        if (file.completeBaseName() != base)
            continue;
        const QString target = dir.filePath(newBase + QLatin1Char('.') + file.suffix());
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(file.absoluteFilePath(), target));
    }
    return dir.filePath(newBase + QStringLiteral(".tab"));
}

void DocumentWindowTest::settle()
{
    for (int i = 0; i < 5; ++i) {
        // Deferred deletions are sent explicitly because processEvents() alone may leave them
        // waiting. Several rounds are made since handling one event can post another.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

bool DocumentWindowTest::hasProvider(const QString &id) const
{
    for (dp::DataProvider *provider : gui->dataProviders())
        if (provider->id() == id)
            return true;
    return false;
}

} // namespace norvia::testing
