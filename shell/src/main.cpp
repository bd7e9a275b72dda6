/*
 * Program entry: passes straight to shell::run, which does not return.
 */
#include "run.h"

int main() { shell::run(); }
