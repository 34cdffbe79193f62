#pragma once
// TFo_VeskDisp, Noramb's editor window: the list of loaded samples (name, root
// key, fine tune), a piano keyboard on which the user selects a key or a range
// of keys, six sliders that set the key records of every selected key at once,
// three master sliders, and the buttons Add, Delete (samples), Library, Save,
// Load and Clear (programs). The face (512 x 300) is drawn once, at the first
// showing, with the widget kit; painting puts the list rows, the knobs, the key
// range, the scroll thumbs and the keyboard over it.
//
// Threads: the window runs on the user-interface thread. The key records, the
// sample table and the master tune change only inside the module's section
// (the audio side held off); the master level and balance, which controllers
// also change on the audio side, are relaxed atomic stores. A controller that
// changed a master value raises the player's redraw counter; the window's
// timer refreshes the summary and repaints (one repaint for a burst).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"
#include "plugins/common/shell/plug_editor.h"

namespace tw {
class TGUIDIB;
}

namespace tw::sampler {

class TSamplerModule;
struct TSamplePlayerState;

// "*" for a negative key, else the letter, a sharp or a blank, and the octave
// (60 -> "C 4", 61 -> "C#4").
std::string NoteName(int n);

// Whether a block is a state block the player takes (the Library's check of a
// program file).
bool TakesStateBlock(const void* block, int32_t size);

class TFo_VeskDisp : public plug::TPlugEditor {
 public:
  explicit TFo_VeskDisp(TSamplerModule& module);
  ~TFo_VeskDisp() override;

  static constexpr int kFaceWidth = 512;
  static constexpr int kFaceHeight = 300;
  static constexpr int kSliders = 9;
  static constexpr int kListRows = 18;
  static constexpr int kMaxKeyboardOffset = 58;

  // What the mouse drags.
  enum TDrag : int { kDragNone = -1, kDragListThumb = 100, kDragKeyboardThumb, kDragKeys };
  // What FormClick acts on.
  enum TClick : int {
    kClickNone = 0, kClickAdd, kClickDelete, kClickSave, kClickLoad, kClickClear, kClickFirstKey,
    kClickLastKey, kClickSampleBox, kClickList, kClickLibrary
  };

  TSamplerModule& Sampler() const { return sampler_; }

  // The slider's left end and top; its knob's left edge for a value.
  static int SliderX(int slider);
  static int SliderY(int slider);
  static int KnobLeft(int slider, float v);

  // ---- window state (values as the user last left them) ----------------------
  int SelectedSample = 0;
  int ListTop = 0;
  int KeyboardOffset = 26;
  int FirstKey = 0;
  int LastKey = 127;
  int AnchorKey = 0;
  int EditMode = 0;  // 0 name, 1 root key, 2 fine tune, 5 first key, 6 last key
  std::array<float, kSliders> Summary{};
  int CommonWave = 0;
  int Drag = kDragNone;
  int PendingClick = kClickNone;

  // Recomputes Summary and CommonWave from the keys FirstKey..LastKey and the
  // master values.
  void UpdateSummary();
  // The key under a point of the keyboard.
  int KeyAt(int x, int y) const;
  // Paints the whole window (when visible and built).
  void FormPaint();
  // The value slider s shows now (the master values read relaxed).
  float SliderValue(int slider) const;
  // Writes a slider's value: sliders 0..5 into every selected key, 6..8 into
  // the master values.
  void WriteSlider(int slider, float v);
  // The timer's turn: when the audio side changed a master value since the
  // last turn, refreshes the summary and repaints; true when one was pending.
  bool TakeRedrawRequest();

  // ---- the buttons --------------------------------------------------------------
  void AddClick();
  void DeleteClick();
  void SaveClick();
  void LoadClick();
  void ClearClick();
  void LibraryClick();

  // SetData, Load, Clear or the Library replaced the state: the key range
  // returns to 0..127, the summary follows, the window repaints.
  void BlockChanged() override;
  void SetVisible(bool visible) override;

  bool Built() const { return built_; }
  const vcl::TBitmap& BackBuffer() const { return back_; }

  std::unique_ptr<TGUIDIB> Im_Face;
  std::unique_ptr<TGUIDIB> Im_SliderT;
  std::unique_ptr<TGUIDIB> Im_SliderT2;
  std::unique_ptr<vcl::TBitmap> Im_SoftKey;  // one octave, 119 x 81
  vcl::TButton* Bu_Enter = nullptr;
  vcl::TListBox* Li_WaveNO = nullptr;
  vcl::TEdit* Ed_Edit = nullptr;
  vcl::TOpenDialog* OD_Open = nullptr;
  vcl::TSaveDialog* SD_Save = nullptr;
  vcl::TOpenDialog* OD_Wave = nullptr;
  vcl::TTimer* Ti_Repeat = nullptr;

 protected:
  void BeforeShow() override;

 private:
  void Build();
  void FormMouseDown(vcl::TMouseButton button, int x, int y);
  void FormMouseMove(int x, int y);
  void FormMouseUp();
  void FormClick();
  void Ed_EditChange();
  void Ed_EditKeyPress(char key);
  void Li_WaveNOClick();
  void Bu_EnterClick();
  void Ti_RepeatTimer();
  void ClosePopups();
  // Starts an auto-repeated step: runs it at once, again after 300 ms, then
  // every 50 ms until the button is released.
  void StartRepeat(std::function<void()> step);
  void StopRepeat();
  void ScrollList(int rows);
  void ScrollKeyboard(int keys);
  void OpenEditor(vcl::TRect where, const std::string& text, bool readOnly, int maxBytes);
  // Runs change on the player's state with the audio side held off.
  bool EditState(const std::function<void(TSamplePlayerState&)>& change);
  void RefuseFile(const std::string& text);

  TSamplerModule& sampler_;
  bool built_ = false;
  vcl::TBitmap back_;
  vcl::TTimer* redrawTimer_ = nullptr;
  uint32_t redrawSeen_ = 0;
  std::function<void()> repeatStep_;
  int dragStartX_ = 0;
  int dragStartY_ = 0;
  float dragStartValue_ = 0;
  int dragStart_ = 0;
};

}  // namespace tw::sampler
