// The program's run: the banner and the dialogue, the loop over names and their files, and the
// report from start to finish.
#pragma once

// The whole run. Gives 0, or 1 when the report could not be written, or 2 when a setting in the
// environment is wrong.
int run_quesk(int argc, char** argv);
