// filemd5.exe: computes the MD5 digests of the files the user picks.
#include "Program_win.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) { return Win32::RunWinProgram(instance, show); }
