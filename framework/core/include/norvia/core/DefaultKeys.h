#pragma once
// The states of the application kept under fixed names, which actions and
// scripts observe: whether something is selected, editable or active.

#include <QObject>
#include <QStringList>

namespace norvia::core {

class DefaultKeys
{
    Q_GADGET
public:
    enum Key {
        Selection = 0,
        Editable = 1,
        SelectionEditable = 2,
        SelectionEditableIsSame = 3,
        ActiveView = 4,
        ActiveMapView = 5,
        ActiveTableView = 6,
        HasTables = 7,
        Count = 8
    };
    Q_ENUM(Key)

    // The states' names ("Selection", "Editable", ...), in key order, Count left out.
    QStringList names() const;
};

} // namespace norvia::core
