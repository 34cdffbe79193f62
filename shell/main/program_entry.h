#pragma once
// The program's entry: one running instance per program folder, the windows
// that live for the whole run, and the message loop.

#include "shell/main/main_window.h"

namespace tw {

class SingleInstance;

// How long a second instance waits for the first to answer.
constexpr int kActivateAnswerBoundMs = 3000;

// What RunProgram makes before its message loop, for a process that holds
// the program folder's guard: the main window (its creation runs), answering
// second instances when the guard is the first, and the song and project
// dialogs (when their windows are registered). The main window is the
// application's main form; showing it runs the start-up. nullptr, and
// nothing made, when the guard belongs to a second instance.
TMain* StartProgram(MainContext context, SingleInstance& guard);

// Runs the program on the program folder. A second instance asks the running
// one to bring its main window up (restored when minimised), drops its own
// command line and returns 0 without a window; it also returns 0 silently
// when the running one does not answer. Otherwise the main window is made,
// then the song and project dialogs (when their windows are registered), and
// the message loop runs until the main window has closed; then 0. A lock that
// cannot be made leaves the program running unguarded.
int RunProgram(MainContext context);

// A first instance answers second instances from now on: each request is
// posted to the main window (kMsgActivate). False when it cannot answer.
bool AnswerSecondInstances(SingleInstance& guard, const TMain& main);

}  // namespace tw
