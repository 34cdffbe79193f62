// The gallery: one form with every control of the layer.

#include "platform/vcl/gallery/gallery.h"

#include "platform/vcl/vcl.h"

namespace tw::vcl {

// Builds the form and every control on it with new. Each control is owned by the form or by a
// container on it, and no pointer is kept past the return. Nothing is shown until the caller shows
// the form.
TForm* CreateGalleryForm(TComponent* owner, const std::string& caption) {
  auto* f = new TForm(owner);
  f->SetCaption(caption);
  f->SetName("Fo_Gallery");
  f->Font()->SetName("ＭＳ Ｐゴシック");
  // A negative height is the em height in pixels, so the form font is 13 pixels high whatever its
  // point size.
  f->Font()->SetHeight(-13);
  f->SetClientSize(720, 520);
  f->SetPosition(poScreenCenter);
  f->SetKeyPreview(true);

  auto* menu = new TMainMenu(f);
  // Only Exit gets a click handler; it captures the form pointer by value and closes that form.
  auto* file = NewItem(f, "&File", scNone, false, true, nullptr);
  menu->Items()->Add(file);
  file->Add(NewItem(f, "&Open...", ShortCut('O', ssCtrl), false, true, nullptr));
  file->Add(NewItem(f, "-", scNone, false, true, nullptr));
  file->Add(NewItem(f, "E&xit", scNone, false, true, [f](TObject*) { f->Close(); }));
  auto* view = NewItem(f, "&View", scNone, false, true, nullptr);
  menu->Items()->Add(view);
  view->Add(NewItem(f, "Tool Bar", scNone, true, true, nullptr));
  f->SetMenu(menu);

  auto* cool = new TCoolBar(f);
  cool->SetName("Pa_Cool");
  auto* sb1 = new TSpeedButton(cool);
  sb1->SetBounds(4, 4, 40, 22);
  sb1->SetCaption("Tr.");
  // Group index 1 with AllowAllUp lets this button toggle down and up by itself, and it starts
  // down.
  sb1->SetGroupIndex(1);
  sb1->SetAllowAllUp(true);
  sb1->SetDown(true);
  auto* sb2 = new TSpeedButton(cool);
  sb2->SetBounds(46, 4, 40, 22);
  sb2->SetCaption("Vel");
  auto* coolCombo = new TComboBox(cool);
  coolCombo->SetBounds(92, 5, 120, 21);
  coolCombo->SetStyle(csDropDownList);
  for (const char* s : {"1/2xPlay", "2/3xPlay", " 1 xPlay", " 2 xPlay"}) coolCombo->Items()->Add(s);
  // Indexes are zero-based, so index 2 selects " 1 xPlay".
  coolCombo->SetItemIndex(2);

  auto* status = new TStatusBar(f);
  status->AddPanel()->SetWidth(300);
  status->Panels(0)->SetText("Ready");
  status->AddPanel()->SetText("Tonwerk");

  auto* jp = new TLabel(f);
  jp->SetName("La_Japanese");
  jp->SetBounds(8, 40, 300, 20);
  jp->SetCaption("Track name: ピアノ");

  auto* label = new TLabel(f);
  label->SetBounds(8, 64, 100, 17);
  // The ampersand makes L the accelerator letter of the label.
  label->SetCaption("&Label (Arial)");
  label->Font()->SetName("Arial");

  auto* button = new TButton(f);
  button->SetBounds(8, 88, 75, 25);
  button->SetCaption("OK");
  // Default makes Enter click OK, and Cancel below makes Escape click Cancel, as in the VCL.
  button->SetDefault(true);
  auto* cancel = new TButton(f);
  cancel->SetBounds(88, 88, 90, 25);
  cancel->SetCaption("Cancel");
  cancel->SetCancel(true);

  auto* check = new TCheckBox(f);
  check->SetBounds(8, 120, 160, 17);
  check->SetCaption("Auto scroll");
  check->SetChecked(true);
  auto* radio1 = new TRadioButton(f);
  radio1->SetBounds(8, 142, 160, 17);
  radio1->SetCaption("Smooth");
  radio1->SetChecked(true);
  auto* radio2 = new TRadioButton(f);
  radio2->SetBounds(8, 162, 160, 17);
  radio2->SetCaption("By page");

  auto* edit = new TEdit(f);
  edit->SetBounds(8, 186, 80, 21);
  edit->SetText("120");
  auto* updown = new TUpDown(f);
  // The up-down keeps its position between 5 and 500; setting 120 last matches the text already in
  // the associated edit.
  updown->SetMin(5);
  updown->SetMax(500);
  updown->SetAssociate(edit);
  updown->SetPosition(120);

  auto* combo = new TComboBox(f);
  combo->SetBounds(100, 186, 120, 21);
  for (const char* s : {"1", "2", "4", "8", "16", "32"}) combo->Items()->Add(s);
  // Index 2 selects the third item, "4".
  combo->SetItemIndex(2);

  auto* memo = new TMemo(f);
  memo->SetBounds(8, 214, 212, 60);
  memo->Lines()->Add("Memo 1");
  memo->Lines()->Add("Memo line 2");

  auto* list = new TListBox(f);
  list->SetBounds(8, 280, 212, 80);
  list->SetMultiSelect(true);
  // Adds "  1-Port" through "  16-Port"; SetSelected(1) then picks the second, "  2-Port", which
  // multi-select allows alongside others.
  for (int i = 1; i <= 16; ++i) list->Items()->Add("  " + std::to_string(i) + "-Port");
  list->SetSelected(1, true);

  auto* group = new TGroupBox(f);
  group->SetBounds(230, 40, 200, 70);
  group->SetCaption("Group");
  auto* gcheck = new TCheckBox(group);
  gcheck->SetBounds(10, 24, 150, 17);
  gcheck->SetCaption("MIDI Thru");

  auto* rg = new TRadioGroup(f);
  rg->SetBounds(230, 116, 200, 80);
  rg->SetCaption("Radio group");
  // Two columns split the four items into two rows of two; item 0, "Name", is checked.
  rg->SetColumns(2);
  for (const char* s : {"Name", "File Name", "NO.", "none"}) rg->Items()->Add(s);
  rg->SetItemIndex(0);

  auto* panel = new TPanel(f);
  panel->SetBounds(230, 202, 200, 24);
  panel->SetBevelOuter(bvLowered);
  panel->SetCaption("Loading... ");

  auto* progress = new TProgressBar(f);
  progress->SetBounds(230, 232, 200, 16);
  progress->SetPosition(40);

  auto* track = new TTrackBar(f);
  track->SetBounds(230, 252, 200, 30);
  track->SetMax(10);
  track->SetPosition(3);

  auto* hscroll = new TScrollBar(f);
  hscroll->SetBounds(230, 288, 200, 17);
  // SetParams takes position, minimum and maximum, so the thumb starts at 0, in the middle of
  // -80..80.
  hscroll->SetParams(0, -80, 80);
  hscroll->SetLargeChange(10);
  auto* vscroll = new TScrollBar(f);
  vscroll->SetKind(sbVertical);
  vscroll->SetBounds(412, 310, 17, 110);
  vscroll->SetMax(128);
  vscroll->SetPageSize(20);

  auto* shape = new TShape(f);
  shape->SetBounds(230, 310, 60, 40);
  shape->Pen()->SetWidth(3);
  shape->Pen()->SetColor(clBtnShadow);
  // With a clear brush only the three-pixel outline is drawn.
  shape->Brush()->SetStyle(bsClear);
  auto* circle = new TShape(f);
  circle->SetBounds(296, 310, 40, 40);
  circle->SetShape(stCircle);
  circle->Brush()->SetColor(clRed);

  auto* paint = new TPaintBox(f);
  paint->SetName("Pb_Paint");
  paint->SetBounds(230, 356, 170, 60);
  paint->OnPaint = [paint](TObject*) {
    TCanvas* c = paint->Canvas();
    // SetColor also turns a bsClear style back to bsSolid, so a clear brush left over from an
    // earlier paint on this canvas does not stop the FillRect below.
    c->Brush()->SetColor(clWhite);
    c->FillRect(paint->ClientRect());
    c->Pen()->SetColor(clNavy);
    // Vertical lines come every 10 pixels: a 170-pixel box gets them at x = 0, 10, ..., 160. Each
    // stops one pixel short of the bottom because LineTo leaves out its end point.
    for (int x = 0; x < paint->Width(); x += 10) {
      c->MoveTo(x, 0);
      c->LineTo(x, paint->Height());
    }
    c->Brush()->SetColor(RGB(255, 200, 200));
    // Right and bottom are exclusive, so the box covers x 20..89 and y 15..34, outlined in navy
    // and filled pink.
    c->Rectangle(20, 15, 90, 35);
    c->Font()->SetName("Arial");
    c->Font()->SetHeight(-11);
    // A clear brush keeps TextOut from filling the text cell over the grid lines.
    c->Brush()->SetStyle(bsClear);
    c->TextOut(100, 20, "C4 Do");
  };

  auto* image = new TImage(f);
  image->SetBounds(340, 310, 60, 40);
  TBitmap* pic = image->Picture()->Bitmap();
  pic->SetSize(60, 40);
  for (int y = 0; y < 40; ++y) {
    std::uint32_t* row = pic->ScanLine(y);
    // Red grows with x, green grows with y, blue is fixed at 0x80 and alpha is left at 0; for x =
    // 10, y = 5 the word is 0x00281E80.
    for (int x = 0; x < 60; ++x) row[x] = static_cast<std::uint32_t>((x * 4) << 16 | (y * 6) << 8 | 0x80);
  }
  // Writes through ScanLine go straight into the pixel words, so the image is invalidated to show
  // them.
  image->Invalidate();

  auto* pages = new TPageControl(f);
  pages->SetBounds(440, 40, 270, 180);
  for (const char* cap : {"Operation", "View", "MIDI"}) {
    // Each sheet is owned by the form but placed in the page control by SetPageControl; its label
    // is owned by the sheet.
    auto* sheet = new TTabSheet(f);
    sheet->SetPageControl(pages);
    sheet->SetCaption(cap);
    auto* l = new TLabel(sheet);
    l->SetBounds(8, 8, 200, 17);
    l->SetCaption(std::string("Page: ") + cap);
  }
  pages->SetActivePageIndex(0);

  auto* grid = new TStringGrid(f);
  grid->SetBounds(440, 226, 270, 140);
  // Columns and rows must exist before SetColWidths and SetCells, which ignore indexes past the
  // counts.
  grid->SetColCount(4);
  grid->SetRowCount(10);
  // SetDefaultRowHeight touches only row heights, so the width of column 0 set here survives; a
  // later SetDefaultColWidth would reset it.
  grid->SetColWidths(0, 25);
  grid->SetDefaultRowHeight(18);
  grid->SetColWidths(1, 120);
  // Row 0 is left for the headers set below; rows 1 to 9 each get a number and a device name.
  for (int r = 1; r < 10; ++r) {
    grid->SetCells(0, r, std::to_string(r));
    grid->SetCells(1, r, "MIDI Out " + std::to_string(r));
  }
  grid->SetCells(1, 0, "Device");
  grid->SetCells(2, 0, "Default");
  grid->SetCells(2, 1, "Yes");

  auto* tools = new TPanel(f);
  tools->SetBounds(440, 372, 270, 30);
  auto* toolbar = new TToolBar(tools);
  toolbar->SetAlign(alClient);
  for (const char* cap : {"F2", "F3", "F4"}) {
    auto* tb = new TToolButton(toolbar);
    tb->SetCaption(cap);
  }
  return f;
}

}  // namespace tw::vcl
