// filemd5: computes the MD5 digests of the files the user picks.
#include "Program.h"

int main(int argc, char** argv) { return QtMain::RunProgram(argc, argv); }
