// One request of the update plug-in's HTTP client, made on a thread of its own as the update
// thread makes it, in a process whose environment the proxy tests choose: GIO settles the
// desktop's proxy settings once per process.
//
//   update_proxy_probe URL
//
// Prints the answer's status and body ("200 hello"), or the error's text.
#include <iostream>
#include <string>
#include <thread>

#include "updater/http_client.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: update_proxy_probe URL\n";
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
  return 0;
}
