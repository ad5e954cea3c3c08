#pragma once
// A provider's settings page for a JSON definition, in a dialog of its
// own with OK and Cancel: the page takes the definition in (operator<<);
// a page that disabled itself there (everything is known) gives it back
// (operator>>) without being shown, otherwise after OK. 1 when the
// definition may be opened, 0 when the user cancelled or the page is not
// valid.

#include <norvia/dp/Json.h>
#include <norvia/gui/DialogAnswerer.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace norvia::gui {

// `prepare` runs on the new page before the definition goes in.
template <class Page, class Prepare>
int showSettingsPage(dp::JsonDefinition &definition, QWidget *parent, Prepare prepare)
{
    QDialog dialog(parent);
    auto *page = new Page(&dialog);
    if (parent)
        page->setEnabled(parent->isEnabled());
    prepare(*page);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(page);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    *page << definition;
    dialog.setWindowTitle(page->windowTitle());
    int result = 1;
    if (!page->isEnabled()) {
        *page >> definition;
    } else {
        result = execDialog(dialog) == QDialog::Accepted ? 1 : 0;
        if (result == 1)
            *page >> definition;
    }
    return page->isValid() ? result : 0;
}

template <class Page>
int showSettingsPage(dp::JsonDefinition &definition, QWidget *parent)
{
    return showSettingsPage<Page>(definition, parent, [](Page &) {});
}

} // namespace norvia::gui
