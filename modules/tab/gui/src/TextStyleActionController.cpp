/*
 * Opens a dialog for the text style and applies the accepted data. onTriggered collects the
 * selected items that hold text, fills the dialog from them or from the style for new texts, and
 * on acceptance calls updateStyleData. That restyles the items when the view allows it, and then
 * also changes the style new texts will get.
 */
#include <norvia/tabgui/TextStyleActionController.h>

#include <norvia/tabgui/TorvelTextStyleDataDialog.h>

#include <norvia/tab/geometry/TextImpl.h>

#include <norvia/ServiceLocator.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/ItemView.h>
#include <norvia/gui/SelectionEditors.h>
#include <norvia/render/Context.h>
#include <norvia/render/StyleService.h>
#include <norvia/style/OverrideTorvelTextStyle.h>

namespace norvia {

namespace {

// Serves both as the key of the text member in the collection and as the class id to match when it
// is replaced.
const QString textKey = QStringLiteral("Text");

// Searches nested collections recursively and stops at the first text; a null member counts as
// holding none.
bool holdsText(const geometry::Geometry *geometry)
{
    if (!geometry)
        return false;
    if (dynamic_cast<const geometry::TextImpl *>(geometry))
        return true;
    if (!geometry->isCollection())
        return false;
    const auto *collection = dynamic_cast<const geometry::GeometryCollection *>(geometry);
    if (!collection)
        return false;
    for (int i = 0; i < collection->count(); ++i)
        if (holdsText(collection->geometryAt(i)))
            return true;
    return false;
}

render::StyleService *styleService()
{
    // The lock covers the lookup in the locator, not later use of the service.
    QReadLocker lock(&serviceLocator.lock());
    return serviceLocator.get<render::StyleService>();
}

// The style of new texts: the service's collection and its text member, when both are there.
std::pair<std::shared_ptr<render::CollectionStyle>, std::shared_ptr<OverrideTorvelTextStyle>> newObjectTextStyle()
{
    render::StyleService *service = styleService();
    std::shared_ptr<render::CollectionStyle> collection = service ? service->newObjectStyle() : nullptr;
    auto text = collection ? std::dynamic_pointer_cast<OverrideTorvelTextStyle>(collection->style(textKey)) : nullptr;
    // Gives either both pointers or neither, so a collection without a text style counts as no
    // style at all.
    return {text ? collection : nullptr, text};
}

} // namespace

TextStyleActionController::TextStyleActionController(QObject *parent) : gui::WidgetActionController(parent) {}

TextStyleActionController::~TextStyleActionController() = default;

gui::ItemList TextStyleActionController::getTextItems(gui::ItemView *view)
{
    gui::ItemList items;
    if (!view || !view->selectionModel())
        return items;
    for (const gui::ItemPtr &item : view->selectionModel()->selectedItems())
        if (item && holdsText(item->geometry().get()))
            items.append(item);
    return items;
}

TorvelTextStyleData TextStyleActionController::getStyleData(const gui::ItemList &items)
{
    if (!items.isEmpty()) {
        // The first item with a text style speaks for the whole selection. If the items have no
        // text style, A and B, the dialog opens with A, and accepting it gives the dialog's data
        // to the last two.
        for (const gui::ItemPtr &item : items)
            if (auto style = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(item->style()))
                return style->data();
        return TorvelTextStyleData();
    }
    const auto text = newObjectTextStyle().second;
    return text ? text->data() : TorvelTextStyleData();
}

void TextStyleActionController::updateStyleData(gui::ItemView *view, const gui::ItemList &items,
                                                const TorvelTextStyleData &data)
{
    if (!items.isEmpty() && view && view->canEdit(gui::DrawingToolController::ChangeObjects)) {
        // Every text restyled is one step of its table's history.
        const gui::ItemsEditStep step(items);
        for (const gui::ItemPtr &item : items) {
            // A collection can hold text and yet have another kind of style; such an item keeps
            // it.
            const auto style = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(item->style());
            if (!style)
                continue;
            // Changes a clone, since the old style object may be shared with other holders.
            std::shared_ptr<OverrideTorvelTextStyle> restyled(style->clone());
            restyled->setData(data);
            item->setStyle(restyled);
        }
        view->updateItems(items, 0);
    }
    // The service hands out copies: the edited collection goes back whole.
    auto [collection, text] = newObjectTextStyle();
    if (collection && text) {
        std::shared_ptr<OverrideTorvelTextStyle> restyled(text->clone());
        restyled->setData(data);
        for (const render::ClassStylePair &pair : collection->classStylePairs())
            if (pair.first && pair.first->id() == textKey) {
                // Only the first pair with the matching id is replaced, then the loop ends.
                collection->setStyle(pair.first, restyled);
                break;
            }
        styleService()->setNewObjectStyle(*collection);
    }
}

void TextStyleActionController::onTriggered(gui::ItemView *view)
{
    const gui::ItemList items = getTextItems(view);
    const TorvelTextStyleData data = getStyleData(items);
    gui::TorvelTextStyleDataDialog dialog(view);
    if (!items.isEmpty()) {
        // A null view gives an empty list in getTextItems, so view is valid here.
        dialog.setViewport(view->viewport());
        dialog.setDpi(int(render::Context::deviceDpi(view)));
    }
    dialog.setTextStyleData(data);
    // Cancelling leaves both the items and the style for new texts as they were.
    if (gui::execDialog(dialog) == QDialog::Accepted)
        updateStyleData(view, items, dialog.textStyleData());
}

} // namespace norvia
