// The program's run: the banner and the dialogue, the loop over names and their files, and the
// report from start to finish.
#pragma once

// The whole run. Gives 0 when every name matched and every file was counted; 1 when a name matched
// nothing, a file got no row or the report could not be written; 2 when a setting in the
// environment is wrong.
int run_quesk(int argc, char** argv);
