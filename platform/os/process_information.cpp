#include "platform/os/process_information.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os/text.h"

namespace qvl::os {
namespace {

std::string ReadArguments() {
  std::ifstream commandLine("/proc/self/cmdline");
  std::string argument;
  std::getline(commandLine, argument, '\0');  // the program

  std::string joined;
  while (std::getline(commandLine, argument, '\0')) {
    const bool needsQuotes = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
    joined.append(joined.empty() ? "" : " ").append(needsQuotes ? '"' + argument + '"' : argument);
  }
  return joined;
}

int64_t ReadStartTime() {
  // The fields follow the program's name, which stands in parentheses and may hold any character.
  constexpr int kFieldsBetweenNameAndStart = 19;
  std::string status;
  std::getline(std::ifstream("/proc/self/stat"), status, '\0');
  std::istringstream fields(status.substr(status.rfind(')') + 1));
  std::string skipped;
  for (int field = 0; field < kFieldsBetweenNameAndStart; ++field)
    fields >> skipped;

  int64_t ticksAfterBoot = 0;
  timespec sinceBoot = {};
  if (!(fields >> ticksAfterBoot) || clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0)
    return 0;
  return std::time(nullptr) - sinceBoot.tv_sec + ticksAfterBoot / sysconf(_SC_CLK_TCK);
}

}  // namespace

ProcessInformation GetProcessInformation() {
  std::error_code unknown;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", unknown);
  const std::string fileName = executable.filename();
  return {.processId = getpid(),
          .directory = FromUtf8(executable.remove_filename().native()).value_or(u""),
          .fileName = FromUtf8(fileName).value_or(u""),
          .arguments = FromUtf8(ReadArguments()).value_or(u""),
          .startTime = ReadStartTime()};
}

}  // namespace qvl::os
