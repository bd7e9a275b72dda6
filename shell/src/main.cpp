#include "lifecycle.h"

int main() { shell::run(); }
