#pragma once
// The end of an ASIO host in the tests: the bridge stopped and, when asioStop
// gave up on a server slow to let its client go (the host then leaves the
// bridge's thread running), that thread ended. The thread still refers to
// its host; a host that went first would leave it using what was freed, so
// the test waits for the thread's end, not for a time.

#include "audio/devices/asio_host.h"
#include "tests/support/jack_client.h"

namespace tw::test {

inline void LetTheBridgeEnd(AsioHost& host) {
  host.asioStop();
  if (host.Abandoned()) JackTestClient::WaitFor([&] { return host.AbandonedThreadEnded(); });
}

}  // namespace tw::test
