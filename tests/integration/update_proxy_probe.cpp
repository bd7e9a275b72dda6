// One request of the update plug-in's HTTP client, made on a thread of its own as the update
// thread makes it, in a process whose environment the proxy tests choose: GIO settles the
// desktop's proxy settings once per process.
//
//   update_proxy_probe URL [--tls-library]
//
// Prints the answer's status and body ("200 hello"), or the error's text; with --tls-library, then
// a line "tls library mapped" or "tls library not mapped", as the process stands after the request.
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "updater/http_client.h"

namespace {

bool tls_library_mapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("libgnutls") != std::string::npos) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool report_tls = argc == 3 && std::string_view(argv[2]) == "--tls-library";
  if (argc != 2 && !report_tls) {
    std::cerr << "usage: update_proxy_probe URL [--tls-library]\n";
    return 2;
  }
  const std::string url = argv[1];
  std::string outcome;
  std::thread([&] {
    auto client = updater::HttpClient::create({.user_agent = "kelvo-updater/0.1.0"});
    if (!client) {
      outcome = client.error().text;
      return;
    }
    auto response = client->get(url, "application/json");
    if (!response)
      outcome = response.error().text;
    else
      outcome = std::to_string(response->status) + " " + std::string(response->body.begin(), response->body.end());
  }).join();
  std::cout << outcome << '\n';
  if (report_tls) std::cout << (tls_library_mapped() ? "tls library mapped" : "tls library not mapped") << '\n';
  return 0;
}
