#pragma once
// Moving the selected rows of a list one place up or down, as the arrow
// buttons beside chosen-item lists do. The model's moveRows receives the
// row's final place as destination (a model that follows Qt's own
// convention adds one when moving down). A selected row that already
// stands at the edge, or right after such a row, stays; the moved rows
// stay selected.

class QItemSelectionModel;

namespace norvia::gui {

void upListSelectionForModel(QItemSelectionModel *selection);
void downListSelectionForModel(QItemSelectionModel *selection);

} // namespace norvia::gui
