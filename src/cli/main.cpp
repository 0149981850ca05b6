#include "cli/entry.h"

int main(int argc, char** argv) { return wexl::cli::wexl_main(argc, argv); }
