// The tile plug-in's action "openTile" opens a chosen pyramid folder into
// a map; a cancel does nothing and a folder that is no pyramid is told.

#include "DocumentTestSupport.h"

#include <norvia/gui/ActionManager.h>
#include <norvia/testing/TestSupport.h>

#include <QAction>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Triggers the action with a scripted folder dialog and counts the layers in the open map views
// afterwards. The three steps of the test share one window and one request list: the cancel must
// leave no layer, the pyramid adds one, and the wrong folder must leave that one as the total.
class PyramidAction : public DocumentWindowTest
{
protected:
    QAction *action() const { return gui->actionManager()->actionByName(QStringLiteral("openTile")); }
    void answerFolder(const QString &folder)
    {
        dialogs.answer = [folder](const gui::DialogRequest &request) {
            gui::DialogAnswer reply;
            // An empty folder name leaves the reply without paths, which is how a cancel is
            // played.
            if (request.kind == gui::DialogRequest::Directory && !folder.isEmpty())
                reply.paths = QStringList{folder};
            return reply;
        };
    }
    int mapLayers() const
    {
        int count = 0;
        for (gui::MapView *view : viewsOf<gui::MapView>(*windows()))
            count += layerCount(view);
        return count;
    }
};

} // namespace

TEST_F(PyramidAction, APyramidFolderEndsInAMapACancelDoesNothingAndAnotherFolderIsTold)
{
    const QString pyramid = makePyramid();
    ASSERT_FALSE(pyramid.isEmpty());
    ASSERT_TRUE(action()) << "the tile plug-in is not loaded";

    answerFolder(QString());
    action()->trigger();
    settle();
    EXPECT_EQ(mapLayers(), 0);
    // One request means that the folder question was asked and nothing followed the cancel.
    EXPECT_EQ(dialogs.requests.size(), 1);

    answerFolder(pyramid);
    action()->trigger();
    settle();
    EXPECT_EQ(mapLayers(), 1);
    ASSERT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), 1);
    EXPECT_EQ(impl()->dataCatalog()->allDataObjectRefs().first()->name(), QStringLiteral("pyramid"));

    // Cleared so that the search below sees just the messages of the third trigger.
    dialogs.requests.clear();
    answerFolder(newScratchDir());
    action()->trigger();
    settle();
    bool told = false;
    for (const auto &request : dialogs.requests)
        told = told || request.text.contains(QStringLiteral("Не найден индекс SHP в каталоге"));
    EXPECT_TRUE(told);
    // Still the pyramid's layer from the step before; the refused folder added none.
    EXPECT_EQ(mapLayers(), 1);
}
