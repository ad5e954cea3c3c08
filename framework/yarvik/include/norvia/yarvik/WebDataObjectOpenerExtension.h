#pragma once
// The base of the open actions of web services: the action the main window
// places by its id, the opened object through dataObjectReady and the TAB
// files the dialog wrote through addToRecent.

#include <norvia/gui/DataObjectOpenerExtension.h>

namespace norvia {

class WebDataObjectOpenerExtension : public gui::DataObjectOpenerExtension
{
    Q_OBJECT
public:
    using gui::DataObjectOpenerExtension::DataObjectOpenerExtension;

public slots:
    void addToRecent(const QString &path) { emit needAddToRecently(path); }
};

} // namespace norvia
