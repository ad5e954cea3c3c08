#pragma once
// The base of the open actions of web services: the action the main window
// places by its id, the opened object through dataObjectReady and the TAB
// files the dialog wrote through addToRecent.

#include <norvia/gui/DataObjectOpenerExtension.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/yarvik/RegisterWebDialog.h>

namespace norvia {

class WebDataObjectOpenerExtension : public gui::DataObjectOpenerExtension
{
    Q_OBJECT
public:
    using gui::DataObjectOpenerExtension::DataObjectOpenerExtension;

public slots:
    void addToRecent(const QString &path) { emit needAddToRecently(path); }

protected:
    // Runs the service's registration dialog; what it opened is handed over.
    template <class Dialog>
    void runRegisterDialog(Dialog &dialog)
    {
        connect(&dialog, &RegisterWebDialog::needAddToRecently, this, &WebDataObjectOpenerExtension::addToRecent);
        if (gui::execDialog(dialog) == QDialog::Accepted && dialog.resultDataObject())
            emit dataObjectReady(dialog.resultDataObject());
    }
};

} // namespace norvia
