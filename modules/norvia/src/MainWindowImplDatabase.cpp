// Database connections as data sources of the catalog, and their objects.

#include <norvia/app/MainWindowImpl.h>

#include <norvia/Gui.h>
#include <norvia/gui/ChoiceOneDialog.h>
#include <norvia/gui/CloseRequestArbiter.h>
#include <norvia/gui/DatabaseDialogs.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>

#include <norvia/dp/LinkedObject.h>
#include <norvia/dp/Transactional.h>
#include <norvia/utils/Exceptions.h>

#include <QScopeGuard>

#include <algorithm>
#include <stdexcept>

using namespace norvia;

// Adds a connection as a data source without opening an object from it.
void MainWindowImpl::openDatabaseConnect()
{
    gui::OpenDbConnectionDialog dialog(&m_gui, parentWidget());
    if (dialog.exec() != QDialog::Accepted)
        return;
    gui::SaveAppCursor wait;
    dp::DataProvider *provider = dialog.provider();
    // An accepted dialog without a provider is treated as an error, not as a cancellation.
    if (!provider)
        throw std::logic_error(tr("Не определен провайдер").toStdString());
    const auto definition = dialog.connectionDefinition();
    // A connection that the catalog already has is not opened a second time; the request then ends
    // quietly.
    if (!definition || m_catalog.findDataSource(*definition))
        return;
    if (const dp::DataSourcePtr source = provider->openDataSource(definition))
        m_catalog.addDataSource(source);
}

void MainWindowImpl::openDatabaseSql()
{
    const QList<dp::DataProvider *> providers = m_gui.dataProviders();
    // The dialog is pointless without at least one database provider, so it isn't shown.
    if (std::none_of(providers.begin(), providers.end(),
                     [](dp::DataProvider *provider) { return qobject_cast<dp::DatabaseProvider *>(provider); }))
        return;
    try {
        gui::OpenDatabaseDialog dialog(&m_gui, m_catalog.subCatalog(), parentWidget());
        connect(&dialog, &gui::OpenDatabaseDialog::needAddToRecently, this, &MainWindowImpl::addRecentFile);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // Reset on both sides of the loop: before it, so that an old answer doesn't apply to these
        // objects, and by the guard after it, even on an exception. In between, the objects share
        // one mode.
        resetOpenModeType();
        const auto resetMode = qScopeGuard([this] { resetOpenModeType(); });
        for (const dp::DataObjectPtr &object : dialog.openedObjects())
            dataObjectReadyDb(object);
    } catch (...) {
        std::throw_with_nested(std::runtime_error(tr("Ошибка при открытии базы данных").toStdString()));
    }
}

// Unlike wrapAndRecover, this makes no attempt at recovery. The log goes into the temporary
// directory of this object; if that could not be created, an empty path is passed on.
void MainWindowImpl::dataObjectReadyDb(const dp::DataObjectPtr &object)
{
    const OpenModeType mode = m_openMode;
    const QString log = transactional::generateLogFileName(m_tempDir.isValid() ? m_tempDir.path() : QString());
    // A database table's log never survives the run: nothing is replayed.
    addDataObject(transactional::wrapIfTable(object, log), mode);
}

// With no database source nothing happens, and a single one is closed without a choice. The dialog
// appears from two sources on.
void MainWindowImpl::closeDatabaseConnect()
{
    QList<dp::DataSourcePtr> sources;
    for (const dp::DataSourcePtr &source : m_catalog.dataSources())
        if (std::dynamic_pointer_cast<dp::DatabaseSource>(source))
            sources.append(source);
    if (sources.isEmpty())
        return;
    if (sources.size() == 1) {
        closeDatabaseSource(sources.first());
        return;
    }
    gui::ChoiceOneDialog dialog(tr("Выберите источник данных"), QString(), parentWidget());
    // Each chosen connection closes in turn, with its own question.
    dialog.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Each source adds exactly one line, an empty one if its definition is of another type.
    // Skipping it would shift the rows, which serve as indexes into the sources below.
    QStringList descriptions;
    for (const auto &source : sources) {
        const auto definition = std::dynamic_pointer_cast<dp::DatabaseDefinition>(source->dataSourceDefinition());
        descriptions.append(definition ? definition->description() : QString());
    }
    dialog.addItems(descriptions);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The list holds shared pointers, so closing one source neither shifts nor frees the others.
    for (int row : dialog.resultRows())
        if (row >= 0 && row < sources.size())
            closeDatabaseSource(sources[row]);
}

// Closes a source together with the objects that came from it. If there are such objects the user
// is asked first, and anything but Yes leaves both the objects and the connection open.
void MainWindowImpl::closeDatabaseSource(const std::shared_ptr<dp::DataSource> &source)
{
    DataObjectRefs refs;
    QStringList names;
    for (const auto &ref : m_catalog.allDataObjectRefs())
        if (ref->dataObject() && ref->dataObject()->originalSource() == source) {
            refs.append(ref);
            names.append(ref->name());
        }
    // Nothing depends on the connection, so it goes at once and without a question.
    if (refs.isEmpty()) {
        m_catalog.closeDataSource(source.get());
        return;
    }
    // The box has one text: the statement, then the question.
    gui::QuestionMsg question(tr("Открытые данные"),
                              tr("С данной сессией связаны открытые объекты.") + QLatin1Char('\n') + tr("Закрыть их?"));
    question.setDetailedText(names.join(QStringLiteral(", ")));
    if (gui::messageDlg(question, parentWidget()) != QMessageBox::Yes)
        return;
    // Set before the request, so that the source already knows it when its objects are closed.
    // This method doesn't close the source itself in this case.
    if (auto database = std::dynamic_pointer_cast<dp::DatabaseSource>(source))
        database->setRemoveEmpty(true);
    // The arbiter decides on the closing of the objects; they are not forced shut here.
    m_closeArbiter.onCloseRequest(refs);
}
