/*
 * Builds a table widget that carries a pointer to a style model beside its own item model.
 */
#include <norvia/tabgui/TorvelStyleTable.h>

namespace norvia {

TorvelStyleTable::TorvelStyleTable(QWidget *parent)
    : QTableWidget(parent)
{
}

TorvelStyleTable::TorvelStyleTable(TorvelStyleModel *model, QWidget *parent)
    : QTableWidget(parent)
    , m_model(model)
{
}

TorvelStyleTable::~TorvelStyleTable() = default;

} // namespace norvia
