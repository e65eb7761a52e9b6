// Both sides of one instance per user, for tests/windows/keyvane-exe.test.js, on the profile
// folder keyvane.exe finds for the application id. This program has no UTF-8 manifest, so its
// narrow arguments are in the ANSI code page and only the UTF-16 command line holds them whole.
//   keyvane_instance_probe listen <application id>
//     claims the instance, says "listening", then writes each later start it hears as one JSON
//     line, until the test ends it (or two minutes pass);
//   keyvane_instance_probe start <application id> <argument>...
//     a later start with these arguments and its working folder, as keyvane.exe makes one.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "platform/profile_folder.hpp"
#include "platform/program_arguments.hpp"
#include "platform/single_instance.hpp"

int main(int argc, char** argv) {
  using namespace keyvane::platform;
  const auto arguments = program_arguments(argc, argv);
  if (arguments.size() < 3 || (arguments[1] != "listen" && arguments[1] != "start")) {
    std::fputs("usage: keyvane_instance_probe listen|start <application id> [argument...]\n",
               stderr);
    return 2;
  }
  const std::string& id = arguments[2];
  StartRequest start;
  if (arguments[1] == "start") {
    start.args.assign(arguments.begin() + 3, arguments.end());
    start.working_directory = std::filesystem::current_path().string();
  }
  auto instance = claim_instance(id, profile_folder(id), start);
  if (!instance) {
    std::fprintf(stderr, "%s\n", instance.error().c_str());
    return 1;
  }
  if (arguments[1] == "start") {
    std::puts(*instance == nullptr ? "handed over" : "first");
    return 0;
  }
  if (*instance == nullptr) {
    std::fputs("another instance runs\n", stderr);
    return 1;
  }
  (*instance)->listen([](StartRequest start) {
    const nlohmann::json heard = {{"args", start.args}, {"cwd", start.working_directory}};
    std::printf("%s\n", heard.dump().c_str());
    std::fflush(stdout);
  });
  std::printf("listening\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::minutes(2));
  return 0;
}
