#include <norvia/app/MainJsonOpener.h>

#include <norvia/app/MainWindowImpl.h>

#include <norvia/gui/ChoiceOneDialog.h>

#include <norvia/NotificationManager.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataSource.h>

#include <QFileInfo>

namespace norvia {

namespace {

std::shared_ptr<dp::FileDefinition> fileDefinitionOf(const dp::DataObject &object)
{
    const auto source = object.originalSource();
    return source ? std::dynamic_pointer_cast<dp::FileDefinition>(source->dataSourceDefinition()) : nullptr;
}

bool sameData(const dp::DataObject &a, const dp::DataObject &b)
{
    const auto sourceA = a.originalSource();
    const auto sourceB = b.originalSource();
    if (!sourceA || !sourceB)
        return false;
    const auto definitionA = sourceA->dataSourceDefinition();
    const auto definitionB = sourceB->dataSourceDefinition();
    if (!definitionA || !definitionB || !definitionA->isSameSource(*definitionB))
        return false;
    const auto objectA = a.definition();
    const auto objectB = b.definition();
    if (!objectA || !objectB)
        return !objectA && !objectB;
    return objectA->isSame(*objectB);
}

} // namespace

MainJsonOpener::MainJsonOpener(MainWindowImpl *impl) : m_impl(impl) {}

dp::JsonDriverPtr MainJsonOpener::chooseDriver(const std::vector<dp::JsonDriverPtr> &candidates)
{
    if (candidates.size() <= 1)
        return candidates.empty() ? nullptr : candidates.front();
    gui::ChoiceOneDialog dialog(tr("Выберите способ открытия"), QString(), m_impl ? m_impl->parentWidget() : nullptr);
    QStringList texts;
    for (const auto &driver : candidates)
        texts.append(driver->displayText());
    dialog.addItems(texts);
    dialog.selectCurrentIndex(0);
    if (dialog.exec() != QDialog::Accepted || dialog.resultRows().isEmpty())
        return nullptr;
    return candidates[size_t(dialog.resultRows().first())];
}

int MainJsonOpener::openWithDriver(const dp::JsonDriverPtr &driver, const dp::JsonDefinition &definition,
                                   const dp::JsonDriver::OpeningContext &context)
{
    const int result = driver->open(definition, context);
    if (result == 1)
        finalizeOpening(definition, context);
    return result;
}

int MainJsonOpener::openObjects(const dp::DataSourcePtr &source, const dp::DataObjectPtr &object,
                                const dp::JsonDriver::OpeningContext &)
{
    if (object) {
        m_opened.append(object);
        return 1;
    }
    if (!source)
        return -2;
    for (const auto &definition : source->contents())
        if (const dp::DataObjectPtr opened = source->openDataObject(definition))
            m_opened.append(opened);
    return m_opened.isEmpty() ? -2 : 1;
}

dp::DataObjectPtr MainJsonOpener::findAlreadyOpen(const dp::DataObjectPtr &object) const
{
    if (!m_impl)
        return nullptr;
    for (const auto &ref : m_impl->dataCatalog()->allDataObjectRefs()) {
        const dp::DataObjectPtr &open = ref->dataObject();
        if (open && open != object && sameData(*open, *object))
            return open;
    }
    return nullptr;
}

gui::OpenModeType MainJsonOpener::currentMode() const
{
    const int stored = m_impl ? m_impl->getTypeShowOpen() : int(gui::Ask);
    return (stored & gui::ApplyForAll) ? gui::OpenModeType(stored) : m_mode;
}

void MainJsonOpener::finalizeOpening(const dp::JsonDefinition &definition, const dp::JsonDriver::OpeningContext &)
{
    const QList<dp::DataObjectPtr> opened = std::exchange(m_opened, {});
    for (const dp::DataObjectPtr &object : opened) {
        // A dialog of an earlier object may have closed the window.
        if (!m_impl)
            return;
        // A second table over the same files would share their edit log.
        if (const dp::DataObjectPtr present = findAlreadyOpen(object)) {
            NotificationManager::staticPush(tr("Повторное открытие данных"),
                                            tr("Объекты данных из '%0' уже открыты").arg(dp::JsonController::source(definition)),
                                            Notification::Warning, 5000);
            m_placed.append(m_impl->addDataObject(present, currentMode()));
            continue;
        }
        if (const auto file = fileDefinitionOf(*object)) {
            const dp::DataObjectPtr added = m_impl->addDataObjectFromFile(object, file->fileInfo(), currentMode());
            if (added)
                m_placed.append(added);
        } else {
            m_placed.append(m_impl->addDataObject(object, currentMode()));
        }
    }
}

} // namespace norvia
