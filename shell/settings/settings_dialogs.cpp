/*
 * Registers a factory in the window registry for each settings and device dialog. Each factory
 * creates its form owned by the request's owner, or by the application when the request names
 * none. The settings dialog's factory also copies the requested page into StartPage before handing
 * the form back.
 */
#include "shell/settings/settings_dialogs.h"

#include "shell/main/window_registry.h"
#include "shell/settings/asio_dialog.h"
#include "shell/settings/audio_device_dialog.h"
#include "shell/settings/connection_dialog.h"
#include "shell/settings/environment_dialog.h"
#include "shell/settings/midi_device_dialog.h"
#include "shell/settings/timing_dialog.h"

namespace tw {

namespace {

// One captureless factory per dialog type, so the five plain dialogs share the same owner rule.
template <class Dialog>
WindowFactory DialogFactory() {
  return [](const WindowRequest& r) -> vcl::TForm* {
    return vcl::CreateForm<Dialog>(r.owner != nullptr ? r.owner : vcl::Application);
  };
}

}  // namespace

void RegisterSettingsDialogs(WindowRegistry& windows) {
  windows.Register(WindowKind::SettingsDialog, [](const WindowRequest& r) -> vcl::TForm* {
    auto* dialog = vcl::CreateForm<TFo_Config2>(r.owner != nullptr ? r.owner : vcl::Application);
    dialog->StartPage = r.page;
    return dialog;
  });
  windows.Register(WindowKind::MidiDeviceDialog, DialogFactory<TFo_Device>());
  windows.Register(WindowKind::AudioDeviceDialog, DialogFactory<TFo_ADevice>());
  windows.Register(WindowKind::AsioDialog, DialogFactory<TFo_ASIO>());
  windows.Register(WindowKind::TimingDialog, DialogFactory<TFo_SysConf>());
  windows.Register(WindowKind::ConnectionDialog, DialogFactory<TFo_Connection>());
}

}  // namespace tw
