// Closing data objects asks about unsaved edits of transactional tables
// first and closes nothing when the user cancels.

#include "../support/WindowTestSupport.h"

#include "../../../../framework/core/tests/dp_support/MemoryTable.h"

#include <norvia/dp/CatalogOperations.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/testing/TestSupport.h>

#include <QMessageBox>

using namespace norvia;
using namespace norvia::testing;

// Closes a catalog holding one transactional table and checks how the answer to the unsaved edits
// question decides the outcome. Each case wraps a fresh in-memory table, may leave a pending
// deletion in it, and lets the memory table fail or cancel the save. The close must then either
// remove the table with no changes left, or keep both the table and its edits.
TEST_F(MainWindowTest, UnsavedEditsAreAskedAboutBeforeClosing)
{
    struct Case
    {
        const char *name;
        bool edited;
        int answer;
        bool asked;
        bool closed;
        // The defaults let the cases that do not touch saving leave out the last two values.
        bool saveFails = false;
        bool saveCancelled = false;
    };
    // A save that fails or is cancelled stops the close: the provider's
    // message is shown (a second box) and the edits stay.
    const Case cases[] = {
        {"no edits", false, QMessageBox::Cancel, false, true},
        {"edits, cancelled", true, QMessageBox::Cancel, true, false},
        {"edits, dropped", true, QMessageBox::Discard, true, true},
        {"edits, saved", true, QMessageBox::Save, true, true},
        {"edits, save failed", true, QMessageBox::Save, true, false, true},
        {"edits, save cancelled", true, QMessageBox::Save, true, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.requests.clear();
        dialogs.answer = [&c](const gui::DialogRequest &) {
            gui::DialogAnswer reply;
            reply.button = c.answer;
            return reply;
        };
        auto memory = std::make_shared<dp::fixtures::MemoryTable>(newScratchDir() + QStringLiteral("/t.tab"));
        memory->failSave = c.saveFails;
        memory->cancelSave = c.saveCancelled;
        auto table = std::make_shared<dp::TransactionalTable>(memory);
        // The deletion stays pending in the transactional wrapper, which is what makes the table
        // count as edited.
        if (c.edited)
            table->deleteFeature(dp::FeatureId(0));
        gui->dataCatalog()->add(table);

        EXPECT_EQ(window->closeAllDataObjects(), c.closed);
        // A failed save gives 1 + 1 = 2 boxes, the question and the provider's message. A
        // cancelled save shows the question alone.
        EXPECT_EQ(dialogs.requests.size(), (c.asked ? 1 : 0) + (c.saveFails ? 1 : 0));
        EXPECT_EQ(gui->dataCatalog()->allDataObjectRefs().isEmpty(), c.closed);
        if (c.edited && !c.closed)
            EXPECT_TRUE(table->hasChanges()) << "a cancelled close keeps the edits";
        else
            EXPECT_FALSE(table->hasChanges());
        // Cases that refuse the close leave their table in the catalog. It is removed without
        // asking, so the next case starts empty.
        dp::forceCloseDataObjects(gui->dataCatalog()->allDataObjectRefs());
    }
}
