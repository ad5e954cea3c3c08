/*
 * Lets the user pick a coordinate system from a two-level tree of categories and entries taken
 * from the catalogue. Entries carry their two catalogue numbers as item data, and entrySystem()
 * turns these back into a system whenever one is needed. The container signals whether the current
 * item is usable and when one is double-clicked; the dialog uses this to enable OK and to accept.
 * The chosen system is read from the container, which falls back to the initial one.
 */
#include <norvia/gui/ChooseCoordSystemDialog.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/cs/TorvelCoordSystem.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace norvia::gui {

namespace {

// Null without a default factory; the tree then stays empty and no item counts as a choice.
std::shared_ptr<cs::TorvelCoordSystem> catalogue()
{
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    return factory ? factory->torvelCoordSystem() : nullptr;
}

} // namespace

ChooseCoordSystemContainerWidget::ChooseCoordSystemContainerWidget(const cs::CoordSystemPtr &initial, QWidget *parent)
    : QWidget(parent), m_initial(initial), m_tree(new QTreeWidget(this))
{
    setWindowTitle(ChooseCoordSystemDialog::tr("Выбор системы координат"));
    m_tree->setObjectName(QStringLiteral("coordSystemTree"));
    m_tree->setHeaderHidden(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    // The current item may be null, which entrySystem() reports as no choice.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { emit choiceChanged(bool(entrySystem(item))); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (entrySystem(item))
            emit entryActivated();
    });

    const auto systems = catalogue();
    QTreeWidgetItem *current = nullptr;
    if (systems) {
        // The key is a pair of category and entry numbers, compared below while the tree is
        // filled: (2, 5) picks the sixth entry of the third category.
        const cs::TorvelCoordSystem::Key key =
            initial ? systems->seekProj(initial, true) : cs::TorvelCoordSystem::PairNone;
        const cs::CoordSystemDirParamsList categories = systems->projectionList();
        for (int c = 0; c < categories.size(); ++c) {
            auto *category = new QTreeWidgetItem(m_tree, {categories[c].name});
            for (int e = 0; e < categories[c].entries.size(); ++e) {
                auto *entry = new QTreeWidgetItem(category, {categories[c].entries[e].name});
                // Both numbers are positions in projectionList() and are passed unchanged to
                // getProj() and getStrMB(), so they must follow the catalogue's order, not that of
                // the tree.
                entry->setData(0, CategoryRole, c);
                entry->setData(0, EntryRole, e);
                if (key == cs::TorvelCoordSystem::Key(c, e))
                    current = entry;
            }
        }
    }
    if (current) {
        m_tree->setCurrentItem(current);
        // Scrolling to the entry also expands its category, which starts collapsed.
        m_tree->scrollToItem(current);
    }
}

ChooseCoordSystemContainerWidget::~ChooseCoordSystemContainerWidget() = default;

// Only entries have EntryRole set, and that tells them from categories. Without the test a missing
// value would convert to 0, and every category would pass for entry 0 of category 0.
cs::CoordSystemPtr ChooseCoordSystemContainerWidget::entrySystem(const QTreeWidgetItem *item) const
{
    const auto systems = catalogue();
    if (!item || !systems || !item->data(0, EntryRole).isValid())
        return nullptr;
    return systems->getProj(item->data(0, CategoryRole).toInt(), item->data(0, EntryRole).toInt());
}

bool ChooseCoordSystemContainerWidget::hasChoice() const
{
    // A category, or an entry that does not build, is no choice.
    return bool(entrySystem(m_tree->currentItem()));
}

// With a category or an unbuildable entry current, the result is the initial system, which may be
// null.
cs::CoordSystemPtr ChooseCoordSystemContainerWidget::chosenCoordSystem() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    const cs::CoordSystemPtr shared = entrySystem(item);
    if (!shared)
        return m_initial;
    // The catalogue's systems are shared by the process: the caller gets one
    // of its own, built from the entry's clause.
    const cs::CoordSystemPtr own = cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(
        catalogue()->getStrMB(item->data(0, CategoryRole).toInt(), item->data(0, EntryRole).toInt()));
    // When the clause does not build, the caller gets the catalogue's shared object after all, so
    // a change to it would reach its other users.
    if (!own)
        return shared;
    // The description is carried over from the catalogue's object to the new one.
    own->setDescription(shared->description());
    return own;
}

ChooseCoordSystemDialog::ChooseCoordSystemDialog(const cs::CoordSystemPtr &initial, QWidget *parent)
    : AnsweredDialog(parent)
    , m_chooser(new ChooseCoordSystemContainerWidget(initial, this))
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(m_chooser->windowTitle());
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(480, 520);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_chooser);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_chooser, &ChooseCoordSystemContainerWidget::choiceChanged, m_buttons->button(QDialogButtonBox::Ok),
            &QWidget::setEnabled);
    connect(m_chooser, &ChooseCoordSystemContainerWidget::entryActivated, this, &QDialog::accept);
    // The chooser selected its initial entry in its own constructor, before choiceChanged was
    // connected, so the button's first state has to be asked for.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_chooser->hasChoice());
}

ChooseCoordSystemDialog::~ChooseCoordSystemDialog() = default;

} // namespace norvia::gui
