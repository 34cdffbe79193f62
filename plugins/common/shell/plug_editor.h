#pragma once
// The editor window shell every plug-in library's window derives from: a tool
// window that stays on top of the others, placed by the system on first show,
// with key preview on. Escape hides it; its caption is the library's name, two
// blanks and the text the host last gave with SetText; showing and hiding it
// set and clear EditorShown. The power button calls TogglePower, the library
// button OpenLibrary (the registry preset Library at the window's left and
// top). It is created hidden at the library's start-up and freed by Destroy.
//
// A library's window (its TFo_VeskDisp) derives from TPlugEditor, lays out
// its face in its constructor, and changes the state block only through
// Module().Edit(...) so that the audio side is held off meanwhile.

#include <string>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

namespace tw::plug {

class TPlugModule;

class TPlugEditor : public vcl::TForm {
 public:
  explicit TPlugEditor(TPlugModule& module);
  ~TPlugEditor() override;

  TPlugModule& Module() const { return module_; }

  // The caption prefix and PlugCaption (the host's text, code page 932).
  std::string CaptionText() const;
  void UpdateCaption();
  // The power button: flips the power switch; what else happens is the
  // library's (TPlugModule::TogglePower).
  void TogglePower();
  // The library button: the registry preset Library of the library's section
  // at the window's left and top (nothing for a library without a section).
  void OpenLibrary();
  // SetData changed the block while the window is visible: repaint. The
  // default invalidates the window.
  virtual void BlockChanged();

  void SetVisible(bool visible) override;

 protected:
  // Runs before every showing (the effects size their client area from their
  // face here).
  virtual void BeforeShow() {}
  void KeyDown(vcl::WORD& key, vcl::TShiftState shift) override;

 private:
  TPlugModule& module_;
  vcl::TTimer* rebuildTimer_ = nullptr;
};

// While a dialog or a library of presets is open, the window does not stay
// on top of it.
class TOnTopPause {
 public:
  explicit TOnTopPause(vcl::TForm& form) : form_(form) { form_.SetFormStyle(vcl::fsNormal); }
  ~TOnTopPause() { form_.SetFormStyle(vcl::fsStayOnTop); }
  TOnTopPause(const TOnTopPause&) = delete;
  TOnTopPause& operator=(const TOnTopPause&) = delete;

 private:
  vcl::TForm& form_;
};

}  // namespace tw::plug
