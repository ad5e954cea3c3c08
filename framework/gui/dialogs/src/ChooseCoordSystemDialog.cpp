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

std::shared_ptr<cs::TorvelCoordSystem> catalogue()
{
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    return factory ? factory->torvelCoordSystem() : nullptr;
}

} // namespace

ChooseCoordSystemDialog::ChooseCoordSystemDialog(const cs::CoordSystemPtr &initial, QWidget *parent)
    : AnsweredDialog(parent)
    , m_initial(initial)
    , m_tree(new QTreeWidget(this))
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(tr("Выбор системы координат"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(480, 520);
    m_tree->setObjectName(QStringLiteral("coordSystemTree"));
    m_tree->setHeaderHidden(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) { onCurrentChanged(item); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (entrySystem(item))
            accept();
    });

    const auto systems = catalogue();
    QTreeWidgetItem *current = nullptr;
    if (systems) {
        const cs::TorvelCoordSystem::Key key =
            initial ? systems->seekProj(initial, true) : cs::TorvelCoordSystem::PairNone;
        const cs::CoordSystemDirParamsList categories = systems->projectionList();
        for (int c = 0; c < categories.size(); ++c) {
            auto *category = new QTreeWidgetItem(m_tree, {categories[c].name});
            for (int e = 0; e < categories[c].entries.size(); ++e) {
                auto *entry = new QTreeWidgetItem(category, {categories[c].entries[e].name});
                entry->setData(0, CategoryRole, c);
                entry->setData(0, EntryRole, e);
                if (key == cs::TorvelCoordSystem::Key(c, e))
                    current = entry;
            }
        }
    }
    onCurrentChanged(nullptr);
    if (current) {
        m_tree->setCurrentItem(current);
        m_tree->scrollToItem(current);
    }
}

ChooseCoordSystemDialog::~ChooseCoordSystemDialog() = default;

cs::CoordSystemPtr ChooseCoordSystemDialog::entrySystem(const QTreeWidgetItem *item) const
{
    const auto systems = catalogue();
    if (!item || !systems || !item->data(0, EntryRole).isValid())
        return nullptr;
    return systems->getProj(item->data(0, CategoryRole).toInt(), item->data(0, EntryRole).toInt());
}

void ChooseCoordSystemDialog::onCurrentChanged(QTreeWidgetItem *item)
{
    // A category, or an entry that does not build, is no choice.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(bool(entrySystem(item)));
}

cs::CoordSystemPtr ChooseCoordSystemDialog::chosenCoordSystem() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    const cs::CoordSystemPtr shared = entrySystem(item);
    if (!shared)
        return m_initial;
    // The catalogue's systems are shared by the process: the caller gets one
    // of its own, built from the entry's clause.
    const cs::CoordSystemPtr own = cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(
        catalogue()->getStrMB(item->data(0, CategoryRole).toInt(), item->data(0, EntryRole).toInt()));
    if (!own)
        return shared;
    own->setDescription(shared->description());
    return own;
}

} // namespace norvia::gui
