// The folder list and the drive box, the size limits a form answers with
// (WM_GETMINMAXINFO), and list boxes in columns.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/vcl/vcl_fixture.h"
#include "tests/support/temp_home.h"

namespace tw::vcl::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Each test gets a fresh temporary home holding a/b with the subfolders c, d and the hidden .e, a
// file in b, and a sibling folder a/x. Of these, the folder list shows only b's visible
// subfolders, below the folders on the path to b.
class VclFolders : public VclTest {
 protected:
  // home/a/b with the subfolders b/c, b/d and the hidden b/.e, and a file.
  void SetUp() override {
    VclTest::SetUp();
    base = home.Path() + "a/b";
    // create_directories also makes the missing parents. d is made before c, yet the list shows c
    // first, so the listing is sorted and not in creation order.
    for (const char* f : {"a/b/d", "a/b/c", "a/b/.e", "a/x"}) fs::create_directories(home.File(f));
    ASSERT_TRUE(tw::test::WriteFile(home.File("a/b/file.txt"), "x"));
  }
  // Copies the list's strings into a vector so that whole listings can be compared with EXPECT_EQ.
  static Strings Items(TListBox* l) { return l->Items()->ToVector(); }

  tw::test::TempHome home;
  std::string base;
};

TEST_F(VclFolders, TheListShowsThePathFromTheRootAndTheSubfoldersOfItsFolder) {
  TForm* f = NewForm();
  auto* list = new TDirectoryListBox(f);
  auto* label = new TLabel(f);
  list->SetDirLabel(label);
  int changes = 0;
  list->OnChange = [&](TObject*) { ++changes; };
  list->SetDirectory(base + "/");  // a trailing "/" is dropped
  EXPECT_EQ(list->Directory(), base);
  EXPECT_EQ(label->Caption(), base);
  EXPECT_EQ(changes, 1);

  const Strings items = Items(list);
  const fs::path basePath(base);
  // Counts the path's elements minus one, which is b's row. For "/tmp/h/a/b" the elements are "/",
  // tmp, h, a and b, so depth is 4. The rows are then "/", tmp, h and a, b indented 8 spaces, and
  // c and d indented 10 spaces, two per level.
  const int depth = static_cast<int>(std::distance(basePath.begin(), basePath.end())) - 1;
  // The rows are the root, the ancestors and b itself (depth + 1), plus exactly c and d. The
  // hidden .e, the file and the sibling x are not listed.
  ASSERT_EQ(items.size(), static_cast<size_t>(depth + 1 + 2));
  EXPECT_EQ(items[0], "/");
  EXPECT_EQ(items[static_cast<size_t>(depth)], std::string(static_cast<size_t>(2 * depth), ' ') + "b");
  EXPECT_EQ(items[static_cast<size_t>(depth + 1)], std::string(static_cast<size_t>(2 * depth + 2), ' ') + "c");
  EXPECT_EQ(items[static_cast<size_t>(depth + 2)], std::string(static_cast<size_t>(2 * depth + 2), ' ') + "d");
  EXPECT_EQ(list->ItemIndex(), depth) << "the folder itself is selected";
  EXPECT_EQ(list->ItemPath(depth + 2), base + "/d");
  EXPECT_EQ(list->ItemPath(depth - 1), home.Path() + "a");
  EXPECT_EQ(list->ItemPath(0), "/");
  // An index past the last row gives an empty path instead of failing.
  EXPECT_EQ(list->ItemPath(99), "");

  // The same folder again changes nothing; "." and ".." are resolved.
  list->SetDirectory(base + "/./c/..");
  // The resolved path equals the current folder, so OnChange does not fire again.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list->Directory(), base);
}

TEST_F(VclFolders, ADoubleClickEntersAFolderAndTheRootHasNoTrailingName) {
  TForm* f = NewForm(320, 400);
  auto* list = new TDirectoryListBox(f);
  list->SetBounds(0, 0, 300, 380);
  list->SetDirectory(base);
  testkit::ProcessEvents();
  // Subfolders come after the path rows and are sorted, so the last row is d.
  const int d = list->Items()->Count() - 1;  // the last subfolder, d
  const TRect r = list->ItemRect(d);
  // Double-clicks 20 pixels in from the row's left edge and halfway down it, so the hit lands on
  // row d.
  testkit::DoubleClick(list, r.Left + 20, (r.Top + r.Bottom) / 2);
  EXPECT_EQ(list->Directory(), base + "/d");
  EXPECT_EQ(list->ItemIndex(), list->Items()->Count() - 1) << "d has no subfolders";

  list->SetDirectory("/");
  EXPECT_EQ(list->Directory(), "/");
  EXPECT_EQ(list->ItemIndex(), 0);
  EXPECT_GT(list->Items()->Count(), 1) << "the root lists its folders";
  EXPECT_EQ(list->ItemPath(1).substr(0, 1), "/");
  // Each folder under the root has a path of a single "/" followed by its name.
  EXPECT_EQ(list->ItemPath(1).find('/', 1), std::string::npos);
}

TEST_F(VclFolders, AFolderThatIsGoneIsKeptWithoutSubfoldersAndUpdateReadsThemAgain) {
  TForm* f = NewForm();
  auto* list = new TDirectoryListBox(f);
  list->SetDirectory(base + "/c");
  // remove deletes c, which is empty, so Update finds the selected folder gone.
  fs::remove(base + "/c");
  list->Update();
  EXPECT_EQ(list->Directory(), base + "/c");
  // The missing folder stays selected as the last row, with nothing listed under it.
  EXPECT_EQ(list->ItemIndex(), list->Items()->Count() - 1);
  EXPECT_FALSE(fs::exists(list->Directory()));

  list->SetDirectory(base);
  const int before = list->Items()->Count();
  fs::create_directories(base + "/new");
  list->Update();
  EXPECT_EQ(list->Items()->Count(), before + 1);
}

TEST_F(VclFolders, TheDriveBoxListsTheRootAndMovesItsListThere) {
  TForm* f = NewForm();
  auto* list = new TDirectoryListBox(f);
  auto* drives = new TDriveComboBox(f);
  drives->SetDirList(list);
  // The drive box offers only the root "/", which is also what Drive returns.
  EXPECT_EQ(drives->Items()->ToVector(), Strings{"/"});
  EXPECT_EQ(drives->ItemIndex(), 0);
  EXPECT_EQ(drives->Drive(), '/');
  list->SetDirectory(base);
  int clicks = 0;
  drives->OnClick = [&](TObject*) { ++clicks; };
  testkit::ChooseComboItem(drives, 0);
  EXPECT_EQ(list->Directory(), "/");
  EXPECT_EQ(clicks, 1);
}

class VclSizes : public VclTest {};

TEST_F(VclSizes, AFormKeepsToTheSizesItAnswersWith) {
  TForm* f = NewForm(300, 100, false);
  const TRect before = f->BoundsRect();
  EXPECT_EQ(f->SizeLimits().ptMinTrackSize, Point(0, 0)) << "no handler, no limits";
  // The handler keeps the tracked width at 200 or more. It sets both the minimum and the maximum
  // height to the frame height (Height - ClientHeight) plus 81, so the client height is held at
  // 81. The maximum width is left unset.
  f->SetMessageHandler(WM_GETMINMAXINFO, [f](TMessage& m) {
    auto* info = reinterpret_cast<TMinMaxInfo*>(m.LParam);
    info->ptMinTrackSize = Point(200, f->Height() - f->ClientHeight() + 81);
    info->ptMaxTrackSize.Y = f->Height() - f->ClientHeight() + 81;
  });
  // A request for 100 x 300 comes out as width 200 and client height 81.
  f->SetBounds(before.Left, before.Top, 100, 300);
  EXPECT_EQ(f->Width(), 200);
  EXPECT_EQ(f->ClientHeight(), 81);
  f->SetClientSize(640, 10);
  EXPECT_EQ(f->ClientWidth(), 640) << "only the height is held";
  EXPECT_EQ(f->ClientHeight(), 81);
  f->Show();
  testkit::ProcessEvents();
  EXPECT_EQ(f->ClientWidth(), 640);
  EXPECT_EQ(f->ClientHeight(), 81);
}

TEST_F(VclSizes, AListInColumnsRunsDownEachColumnFirst) {
  TForm* f = NewForm(400, 200);
  auto* list = new TListBox(f);
  list->SetBounds(0, 0, 390, 120);
  list->SetColumns(3);
  for (int i = 0; i < 30; ++i) list->Items()->Add("item " + std::to_string(i));
  testkit::ProcessEvents();
  EXPECT_EQ(list->Columns(), 3);
  const TRect first = list->ItemRect(0);
  const TRect second = list->ItemRect(1);
  EXPECT_EQ(second.Left, first.Left);
  EXPECT_GT(second.Top, first.Top);
  // The first item of the second column sits one column to the right.
  int next = 1;
  while (next < 30 && list->ItemRect(next).Left == first.Left) ++next;
  // Stops the test here if no item left the first column, so ItemRect is never asked for row 30.
  ASSERT_LT(next, 30);
  EXPECT_EQ(list->ItemRect(next).Top, first.Top);
  // The step between columns should be (390 - 4) / 3 = 128 pixels, give or take 4.
  EXPECT_NEAR(list->ItemRect(next).Left - first.Left, (390 - 4) / 3, 4);
  testkit::Click(list, list->ItemRect(next).Left + 5, list->ItemRect(next).Top + 2);
  EXPECT_EQ(list->ItemIndex(), next);
}

}  // namespace
}  // namespace tw::vcl::test
