/*
 * Lists plugins with their state and errors and lets the user choose which ones are disabled. The
 * constructor ticks the rows from the stored list of disabled ids, and accept writes that list
 * back from the ticks. Nothing is loaded or unloaded here, so the state column shows the situation
 * passed in, not the ticks. The settings object is held by reference and must outlive the dialog.
 */
#include <norvia/gui/PluginsDialog.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

namespace norvia::gui {

const QString PluginsDialog::DisabledPluginsKey = QStringLiteral("DisabledPlugins");

QString PluginsDialog::inLanguage(const QMap<QString, QString> &texts, const QString &language)
{
    // Falls back from the asked language to Russian, then to the first entry in key order, as QMap
    // sorts its keys. With texts for de and en and fr asked for, the de text is returned; an empty
    // map gives an empty string.
    if (texts.contains(language))
        return texts.value(language);
    if (texts.contains(QStringLiteral("ru")))
        return texts.value(QStringLiteral("ru"));
    return texts.isEmpty() ? QString() : texts.first();
}

PluginsDialog::PluginsDialog(const QVector<plugin::PluginInfo> &plugins, const QString &language,
                             QSettings &settings, QWidget *parent)
    : QDialog(parent), m_plugins(plugins), m_settings(settings), m_table(new QTableWidget(0, 5, this))
{
    setWindowTitle(tr("Модули"));
    auto *layout = new QVBoxLayout(this);
    m_table->setHorizontalHeaderLabels({tr("Модуль"), tr("Описание"), tr("Файл"), tr("Состояние"), tr("Ошибки")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const QStringList disabled = settings.value(DisabledPluginsKey).toStringList();
    for (const plugin::PluginInfo &info : qAsConst(m_plugins)) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        QString name = inLanguage(info.displayName, language);
        auto *nameItem = new QTableWidgetItem(name.isEmpty() ? info.id : name);
        // The shown name may be translated, so the id is kept in the item for accept to read.
        nameItem->setData(Qt::UserRole, info.id);
        // Ours are part of the program: they cannot be switched off.
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (!info.hidden)
            flags |= Qt::ItemIsUserCheckable;
        nameItem->setFlags(flags);
        // The condition covers both tests: a hidden plugin is ticked even if its id is in the
        // stored list.
        nameItem->setCheckState(info.hidden || !disabled.contains(info.id) ? Qt::Checked : Qt::Unchecked);
        m_table->setItem(row, 0, nameItem);
        m_table->setItem(row, 1, new QTableWidgetItem(inLanguage(info.description, language)));
        m_table->setItem(row, 2, new QTableWidgetItem(QDir::toNativeSeparators(info.fileName)));
        QString state = info.loaded ? tr("загружен") : info.disabled ? tr("отключён") : tr("не загружен");
        if (info.hidden)
            state += QStringLiteral(", ") + tr("часть программы");
        m_table->setItem(row, 3, new QTableWidgetItem(state));
        m_table->setItem(row, 4, new QTableWidgetItem(info.errors.join(QLatin1Char('\n'))));
    }
    m_table->resizeColumnsToContents();
    layout->addWidget(m_table);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(760, 420);
}

void PluginsDialog::accept()
{
    QStringList disabled;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem *item = m_table->item(row, 0);
        // Hidden plugins lack the checkable flag, so their ids never enter the list.
        if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Unchecked)
            disabled << item->data(Qt::UserRole).toString();
    }
    // The list is replaced as a whole, so ticking a plugin again drops its id.
    m_settings.setValue(DisabledPluginsKey, disabled);
    QDialog::accept();
}

} // namespace norvia::gui
