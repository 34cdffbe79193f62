#pragma once
// The sound-card mixers of ALSA: every card is a mixer device named after the
// card, with two destination lines, "Playback" and "Capture"; each simple
// element of the card's mixer with a playback side is a source line of
// "Playback" (its volume a Volume control, its switch a Mute control, muted
// when the switch is off), each with a capture side a source line of
// "Capture" (its volume a Volume control, its switch an On/Off control). The
// ids are made from the names, so they are the same in every run: the
// manufacturer id from the card's driver, the product id from the card's
// name, a control id from its element's name and index and the control's
// kind. While a card is open, a thread waits on its mixer and announces the
// values changed on the card.

namespace tw {

// Lists the ALSA cards not listed yet; the number added.
int AddAlsaMixerDevices();

}  // namespace tw
