// M on the selection screen: the site screen of the data file's sites, the arrows moving its
// cursor, and any other key back to the selection screen as it was, that key not carried out.
#include "ui/site_screen_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/keys.h"
#include "graphics/screen_fixture.h"
#include "support/test_display.h"
#include "support/test_support.h"
#include "ui/selection_screen.h"
#include "ui/store.h"

namespace torvelim {
namespace {

using testing::crlf;
using testing::sameTextCells;
using testing::ScratchFolder;
using testing::TestDisplay;
using testing::textPicture;

const std::vector<std::string> dataFile = {
    "COL, PB, 1, Serra",
    "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 503.60, 3.66",
    "BLO, 12, 3, 5, 44, 345, 22.57, 18.98, 1",
    "AMO, 1A, 2.2, 10.8, N, B, 146, 47, C, 0, 0",
    "\"DIR\" 10,40 1 \"NRM,10,20\"",
    "AMO, 2A, 2.2, 10.8, N, B, 146, 47, C, 0, 0",
    "\"DIR\" 10,40 1 \"NRM,10,20\"",
    "SIT, 6, 15, 3, 87, -23, 30, 15, -46, 10, 5, 503.60, 3.66",
    "AMO, 3A, 2.2, 10.8, N, B, 146, 47, C, 0, 0",
    "\"PLA\" 10,40 1 4 \"NRM,10,20\"",
};

struct SiteRun {
    ScratchFolder folder;
    Store store;
    TestDisplay display;
    explicit SiteRun(std::vector<std::string> keys) : display(std::move(keys)) {
        testing::writeBytes("DATA.DAT", crlf(dataFile));
        store.dataFileName = "DATA.DAT";
        store.files = &systemFileSystem();
        store.screen.display = &display;
        store.catalogue = buildCatalogue(systemFileSystem(), "DATA.DAT");
    }
};

TEST(SiteScreenLoop, ListsTheSitesOfTheDataFile) {
    SiteRun run({});
    const std::vector<SiteScreenEntry> sites = siteScreenEntries(run.store);
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0].name, "PB 5");
    EXPECT_EQ(sites[0].mean.n, 2);
    EXPECT_EQ(sites[0].mean.alpha95, 0.0);  // identical directions
    EXPECT_EQ(sites[1].name, "PB 6");
    EXPECT_EQ(sites[1].mean.why, "planes only");
}

TEST(SiteScreenLoop, MShowsTheSitesTheArrowsMoveAndAnyOtherKeyReturnsAsItWas) {
    SiteRun run({"M", keyDown, keyDown, keyUp, keyEnter, "C"});
    runSelectionScreen(run.store);
    const std::vector<Raster>& polls = run.display.atPoll;
    ASSERT_EQ(polls.size(), 6u);
    // Poll 1: the site screen, cursor on PB 5; poll 2 on PB 6; poll 3 stays on the last site.
    const std::string title = "Medias dos sitios (Fisher; retas e planos: McFadden e McElhinny)";
    EXPECT_TRUE(sameTextCells(polls[1], textPicture(1, 2, title), 1, 2, 66));
    EXPECT_TRUE(sameTextCells(polls[1], textPicture(4, 1, ">PB 5"), 4, 1, 6));
    EXPECT_TRUE(sameTextCells(polls[2], textPicture(5, 1, ">PB 6"), 5, 1, 6));
    EXPECT_TRUE(sameTextCells(polls[3], textPicture(5, 1, ">PB 6"), 5, 1, 6));
    EXPECT_TRUE(sameTextCells(polls[4], textPicture(4, 1, ">PB 5"), 4, 1, 6));
    // ENTER left the site screen: the selection screen as it was at the poll of M, and the
    // sample under the cursor not selected by it.
    EXPECT_TRUE(polls[5] == polls[0]);
    EXPECT_FALSE(run.store.catalogue.entry(1).selected);
}

}  // namespace
}  // namespace torvelim
