#include "sked.h"

int main() { return 0; }
