#include <string>
#include <vector>

#include "driver/palix_main.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto platform = make_host_platform();
  return palix_main(*platform, args);
}
