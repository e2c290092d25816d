// Uses the installed package the way an application does.
#include <iostream>

#include "zek/zek.h"

int main() {
  std::cout << "consumer ok\n";
  return 0;
}
