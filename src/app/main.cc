/*
 * Runs the tool on this platform's system and returns its exit code.
 */
#include "run.h"

int main(int argc, char** argv) { return hardclone::Run(hardclone::PlatformSystem(argc, argv)); }
