// Stands in for libFuzzer: runs the target once on each file that is named.
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzzing.h"

int main(int argc, char** argv) {
  qvl::fuzz::Require(argc > 1, "at least one input file");
  for (const char* path : std::span(argv + 1, argc - 1)) {
    std::fprintf(stderr, "%s\n", path);
    std::ifstream file(path, std::ios::binary);
    qvl::fuzz::Require(file.is_open(), "a readable input file");
    const std::vector<uint8_t> input(std::istreambuf_iterator<char>(file), {});
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
}
