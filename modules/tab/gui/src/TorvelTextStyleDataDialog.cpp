/*
 * Wraps the text style editor in a dialog and forwards the data, viewport and resolution to it.
 * The dialog keeps a copy of the data it was given, so that after editing the caller can ask
 * whether anything differs.
 */
#include <norvia/tabgui/TorvelTextStyleDataDialog.h>

#include "ui_TorvelTextStyleDataDialog.h"

#include <norvia/ServiceLocator.h>
#include <norvia/gui/HelpManager.h>
#include <norvia/gui/WidgetStatePreserve.h>
#include <norvia/tabgui/TorvelTextStyleDataWidget.h>

#include <QIcon>

namespace norvia::gui {

namespace {

// Serves both as the help topic and as the key for the saved window state.
const QString StateKey = QStringLiteral("TextStyleWidget");

} // namespace

TorvelTextStyleDataDialog::TorvelTextStyleDataDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TorvelTextStyleDataDialog>())
{
    m_ui->setupUi(this);
    // Passing only this flag also hides the callout groups, since setup() shows them only on
    // request.
    m_ui->textStyleDataWidget->setup(TorvelTextStyleDataWidget::HideFontSize);
    setWindowIcon(QIcon::fromTheme(QStringLiteral("style_text_edit")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    {
        const QReadLocker locker(&serviceLocator.lock());
        if (auto *help = serviceLocator.get<HelpManager>())
            help->enableFor(this, StateKey);
    }
    new WidgetStatePreserve(this, StateKey);
}

TorvelTextStyleDataDialog::~TorvelTextStyleDataDialog() = default;

TorvelTextStyleDataWidget *TorvelTextStyleDataDialog::widget() const
{
    return m_ui->textStyleDataWidget;
}

void TorvelTextStyleDataDialog::setTextStyleData(const TorvelTextStyleData &styleData)
{
    // Stored before the editor loads, because the load emits styleChanged() and a listener may ask
    // at once whether the data has changed.
    m_given = styleData;
    m_ui->textStyleDataWidget->setTextStyleData(styleData);
}

TorvelTextStyleData TorvelTextStyleDataDialog::textStyleData() const
{
    return m_ui->textStyleDataWidget->textStyleData();
}

void TorvelTextStyleDataDialog::setEditable(bool editable)
{
    m_ui->textStyleDataWidget->setEnabled(editable);
}

bool TorvelTextStyleDataDialog::textStyleDataHasChanged() const
{
    // Compares values, so an edit that the user has taken back does not count as a change.
    return !textStyleData().isEqual(m_given);
}

void TorvelTextStyleDataDialog::setViewport(const render::Viewport *viewport)
{
    m_ui->textStyleDataWidget->setViewport(viewport);
}

void TorvelTextStyleDataDialog::setDpi(int dpi)
{
    m_ui->textStyleDataWidget->setDpi(dpi);
}

} // namespace norvia::gui
