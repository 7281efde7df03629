#include "run_control.h"

int main(int argc, char** argv) {
    return run_quesk(argc, argv);
}
