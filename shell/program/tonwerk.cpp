// The program Tonwerk (shell/program/program.h).

#include "shell/program/program.h"

int main(int argc, char** argv) { return tw::RunTonwerk(argc, argv); }
